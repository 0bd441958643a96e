/*
 * Drives registration, sign-in and e-mail codes through the routes, with a test server for real
 * HTTP and an in-process harness where a test must choose the client's address or the mailer.
 * Registering yields tokens at once and issues a four-digit code, which is returned in the answer
 * when no mail relay is set up and mailed when there is one. The code can then be confirmed, run
 * out or be replaced. Waits and expiries depend on the server's manual clock, so tests advance it
 * by the exact wait they were told. A new server or harness per test keeps counts and accounts
 * apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "api/app.h"
#include "auth/tokens.h"
#include "support/harness.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

// The name comes back without its outer spaces and the address in lower case.
TEST(Register, AnswersUserAndTokensAndSignsIn) {
  TestServer srv;
  auto c = srv.client();
  auto r = register_user(c, "  Alice ", "Alice@Example.FR");
  ASSERT_TRUE(r.is_object());
  const auto& u = r["user"];
  EXPECT_EQ(u["username"], "Alice");
  EXPECT_EQ(u["email"], "alice@example.fr");
  EXPECT_TRUE(u["id"].is_string());
  // regex_match has to cover the whole string, so exactly four digits are required.
  EXPECT_TRUE(std::regex_match(u["discriminator"].get<std::string>(), std::regex("\\d{4}")));
  EXPECT_EQ(u["status"], "online");
  EXPECT_EQ(u["totp_enabled"], false);
  EXPECT_EQ(u["email_verified"], false);
  EXPECT_TRUE(std::regex_match(r["dev_code"].get<std::string>(), std::regex("\\d{4}")));

  // The token from the registration is used directly, without a sign-in in between.
  auto me = c.get("/api/users/me", bearer(r["access_token"]));
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["id"], u["id"]);
}

// The Origin header is what sets this request apart from the one before: the tokens then leave the
// body and arrive as cookies.
TEST(Register, BrowserModeKeepsTokensInHttpOnlyCookies) {
  TestServer srv;
  auto c = srv.client();
  auto r =
      c.post("/api/auth/register", {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
             {{"Origin", srv.origin()}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_FALSE(r.json().contains("access_token"));
  EXPECT_FALSE(r.json().contains("refresh_token"));
  auto access_line = r.set_cookie_line("lw_access");
  auto refresh_line = r.set_cookie_line("lw_refresh");
  ASSERT_TRUE(access_line && refresh_line);
  for (const auto& line : {*access_line, *refresh_line}) {
    EXPECT_NE(line.find("HttpOnly"), std::string::npos) << line;
    EXPECT_NE(line.find("SameSite=Lax"), std::string::npos) << line;
    EXPECT_EQ(line.find("Secure"), std::string::npos) << line;  // plain http here
  }
  // The final semicolon makes the match exact, as "Path=/api;" does not occur in
  // "Path=/api/auth;". The narrower path means that a browser sends the refresh token to the auth
  // routes only.
  EXPECT_NE(access_line->find("Path=/api;"), std::string::npos);
  EXPECT_NE(refresh_line->find("Path=/api/auth;"), std::string::npos);

  // No Authorization header is sent, so the cookie alone has to sign the request in.
  auto me = c.get("/api/users/me", {{"Cookie", "lw_access=" + *r.set_cookie("lw_access")}});
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["username"], "bob");
}

// The public origin is https here and the request names the same one, which is what adds the
// Secure mark that the plain http case lacks.
TEST(Register, SecureCookiesBehindHttpsOrigin) {
  TestServer srv({.configure = [](api::Config& c) { c.public_origin = "https://chat.example"; }});
  auto r = srv.client().post("/api/auth/register",
                             {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
                             {{"Origin", "https://chat.example"}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_NE(r.set_cookie_line("lw_access")->find("; Secure"), std::string::npos);
}

// Each body breaks one rule and is valid otherwise, so the message shows which check answered. The
// lengths sit next to the limits: 1 and 33 characters for the name, and 7 for the password
// "court12".
TEST(Register, RefusesInvalidInput) {
  TestServer srv;
  auto c = srv.client();
  struct Case {
    nlohmann::json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"username", "a"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur doit contenir entre 2 et 32 caractères"},
      {{{"username", std::string(33, 'a')}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur doit contenir entre 2 et 32 caractères"},
      {{{"username", "a b"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur ne peut contenir ni espace, ni « @ », ni « # »"},
      {{{"username", "ab"}, {"email", "pas-une-adresse"}, {"password", "motdepasse1"}},
       400,
       "Adresse e-mail invalide"},
      {{{"username", "ab"}, {"email", "a@x.fr"}, {"password", "court12"}},
       400,
       "Le mot de passe doit contenir au moins 8 caractères"},
      {{{"username", "ab"}, {"email", "a@x.fr"}}, 400, "Champ manquant : password"},
      {{{"username", 12}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Champ invalide : username"},
      // Look-alikes: "admin" with a right-to-left override, with a zero-width space; blank.
      {{{"username", "ad\u202Enim"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {{{"username", "admin\u200B"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {{{"username", "  \t "}, {"email", "a@x.fr"}, {"password", "motdepasse1"}},
       400,
       "Le nom d'utilisateur ne peut pas être vide"},
  };
  for (const auto& tc : cases) {
    auto r = c.post("/api/auth/register", tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.body.dump();
    EXPECT_EQ(r.json()["error"], tc.error) << tc.body.dump();
  }
  // 32 characters, counted as characters and not bytes, is fine.
  std::string name;
  // An é takes two bytes in UTF-8, so this name is 32 characters but 64 bytes, and a limit on
  // bytes would refuse it.
  for (int i = 0; i < 32; ++i) name += "é";
  register_user(c, name, "long@x.fr");
}

// The first two cases use a free address and the third a free name, so each 409 has a single
// cause. Case is ignored beyond ASCII as well: É and é count as the same letter.
TEST(Register, NamesUniqueIgnoringCaseAndAddressesUnique) {
  TestServer srv;
  auto c = srv.client();
  register_user(c, "Élodie", "elodie@x.fr");
  struct Case {
    const char* name;
    const char* email;
    const char* error;
  } cases[] = {
      {"élodie", "autre@x.fr", "Ce nom d'utilisateur est déjà pris"},
      {"ÉLODIE", "autre@x.fr", "Ce nom d'utilisateur est déjà pris"},
      {"Paul", "ELODIE@x.fr", "Cette adresse e-mail est déjà utilisée"},
  };
  for (auto tc : cases) {
    auto r = c.post("/api/auth/register",
                    {{"username", tc.name}, {"email", tc.email}, {"password", "motdepasse1"}});
    EXPECT_EQ(r.status, 409) << tc.name;
    EXPECT_EQ(r.json()["error"], tc.error) << tc.name;
  }
  register_user(c, "Elodie", "elodie2@x.fr");  // no accent: another name
}

TEST(Login, RightAndWrongCredentials) {
  TestServer srv;
  auto c = srv.client();
  register_user(c, "alice", "alice@x.fr", "motdepasse1");
  // The address was registered in lower case; sign-in has to find it however it is typed.
  auto ok = c.post("/api/auth/login", {{"email", "ALICE@x.fr"}, {"password", "motdepasse1"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["user"]["username"], "alice");
  EXPECT_TRUE(ok.json()["access_token"].is_string());
  EXPECT_TRUE(ok.json()["refresh_token"].is_string());

  // A wrong password and an unknown address get the same status and message, so the answer does
  // not tell whether an account exists.
  for (auto [email, pw] : {std::pair{"alice@x.fr", "motdepasse2"}, std::pair{"nobody@x.fr", "motdepasse1"}}) {
    auto bad = c.post("/api/auth/login", {{"email", email}, {"password", pw}});
    EXPECT_EQ(bad.status, 401) << email;
    EXPECT_EQ(bad.json()["error"], "Identifiants invalides") << email;
  }
}

// Three tries are allowed per client address. The fourth names another account and is still
// refused, because this limit does not look at the account.
TEST(Login, RateLimitedPerAddressWithRetryAfter) {
  TestServer srv({.configure = [](api::Config& c) { c.ip_attempts = 3; }});
  auto c = srv.client();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.post("/api/auth/login", {{"email", "a@x.fr"}, {"password", "xxxxxxxx"}}).status, 401);
  auto r = c.post("/api/auth/login", {{"email", "b@x.fr"}, {"password", "xxxxxxxx"}});
  ASSERT_EQ(r.status, 429) << r.body;
  int wait = r.json()["retry_after"].get<int>();
  // The wait is at least 1 s and at most a minute, and the header repeats the number given in the
  // body.
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 60);
  EXPECT_EQ(r.header("retry-after"), std::to_string(wait));
  srv.clock.advance_ms(wait * 1000LL);
  // Once the wait is over the try is heard again: 401 means that the credentials were checked.
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "b@x.fr"}, {"password", "xxxxxxxx"}}).status, 401);
}

// Behind a proxy the server is told to trust, each client counts under the address the proxy
// names; anyone else's X-Forwarded-For is ignored, or a client could pick a fresh address per try.
TEST(Login, ATrustedProxyNamesTheAddressThatIsCounted) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "trusted proxy" : "untrusted peer");
    TestServer srv({.configure = [&](api::Config& c) {
      c.ip_attempts = 2;
      if (trusted) c.trusted_proxies = {"127.0.0.1"};
    }});
    auto c = srv.client();
    // The list has a fixed first entry and a varying last one. With a trusted proxy the last entry
    // is counted: were it the first, the fourth try would fall under the same address as the
    // others and be refused.
    auto login_from = [&](const std::string& address) {
      return c.post("/api/auth/login", {{"email", "a@x.fr"}, {"password", "xxxxxxxx"}},
                    {{"X-Forwarded-For", "203.0.113.50, " + address}});
    };
    EXPECT_EQ(login_from("198.51.100.1").status, 401);
    EXPECT_EQ(login_from("198.51.100.1").status, 401);
    EXPECT_EQ(login_from("198.51.100.1").status, 429) << "the same client, over its limit";
    // For an untrusted peer the four tries count under its own address, so the limit of 2 also
    // stops this one.
    EXPECT_EQ(login_from("198.51.100.2").status, trusted ? 401 : 429)
        << "another client behind the proxy is heard; a forged header dodges nothing";
  }
}

// Sign-in attempts from chosen client addresses, through the server's own request pipeline
// (over loopback every request would come from 127.0.0.1).
class FromAddress {
 public:
  explicit FromAddress(Harness& h) : m_h(h) {}

  // The harness builds the request without the /api prefix. The address has to be set before
  // send(), which is where the limits are applied.
  api::Response login(const std::string& address, const std::string& password,
                      const std::string& email = "alice@x.fr") {
    auto req = m_h.request("POST", "/auth/login", nullptr, {{"email", email}, {"password", password}});
    req.remote_ip = address;
    return m_h.send(req).response;
  }

 private:
  // Held by reference, so the harness has to outlive this object.
  Harness& m_h;
};

// Low limits, so that three failures are enough both for an address on one account and for the
// account as a whole.
HarnessOptions strict_sign_in() {
  return {.configure = [](api::Config& c) {
    c.public_origin = "http://chat.example";
    c.address_failures = 3;
    c.account_failures = 3;
  }};
}

// Three failures reach the address limit, and the fourth try is refused although its password is
// right: the throttle answers before the password can count.
TEST(Login, AnAddressThatKeepsFailingIsRefusedEvenWithTheRightPassword) {
  Harness h(strict_sign_in());
  h.make_user("alice", "alice@x.fr", "motdepasse1");
  FromAddress net(h);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(net.login("203.0.113.5", "mauvais!!").status, 401) << i;
  auto r = net.login("203.0.113.5", "motdepasse1");
  ASSERT_EQ(r.status, 429) << r.body;
  auto answer = nlohmann::json::parse(r.body);
  int wait = answer["retry_after"];
  EXPECT_GT(wait, 0);
  // The longest wait is the 15 min window, since the oldest failure leaves it by then.
  EXPECT_LE(wait, 15 * 60);
  EXPECT_EQ(r.header("Retry-After"), std::to_string(wait));
  EXPECT_EQ(answer["error"], "Trop de tentatives. Réessayez dans " + std::to_string(wait) + " s.");
  // That address may still sign in to another account.
  h.make_user("bob", "bob@x.fr", "motdepasse1");
  // The limit belongs to the pair of address and account, so the same address starts from zero on
  // bob.
  EXPECT_EQ(net.login("203.0.113.5", "motdepasse1", "bob@x.fr").status, 200);
  // After the wait the oldest failure has left the window, and the right password is accepted.
  h.clock.advance_ms(wait * 1000LL);
  EXPECT_EQ(net.login("203.0.113.5", "motdepasse1").status, 200);
}

// Failures pile up from eleven addresses, and the owner's address has to stay usable all the
// while.
TEST(Login, AnAttackerCannotLockTheOwnerOut) {
  Harness h(strict_sign_in());
  h.make_user("alice", "alice@x.fr", "motdepasse1");
  FromAddress net(h);
  const std::string owner = "198.51.100.7";
  // Guesses from one address, then from ten more.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(net.login("203.0.113.5", "mauvais!!").status, 401);
  // The account is already at its limit of 3, so each new address gets one try, a 401, and then
  // has to wait even with the right password. That single failure is far from the address limit;
  // the wait comes from the account's count.
  for (int n = 10; n < 20; ++n) {
    auto from = "203.0.113." + std::to_string(n);
    EXPECT_EQ(net.login(from, "mauvais!!").status, 401) << "first try from " << from;
    EXPECT_EQ(net.login(from, "motdepasse1").status, 429) << "failed once: must wait " << from;
  }
  // This address is held by its own three failures.
  EXPECT_EQ(net.login("203.0.113.5", "motdepasse1").status, 429);
  // The owner's address has not failed yet, so the failures made elsewhere do not hold it back.
  auto ok = net.login(owner, "motdepasse1");
  ASSERT_EQ(ok.status, 200) << ok.body;

  // The owner mistyping while the account is under attack is slowed down, not locked out.
  EXPECT_EQ(net.login(owner, "motdepasse2").status, 401);
  auto slowed = net.login(owner, "motdepasse1");
  ASSERT_EQ(slowed.status, 429);
  int wait = nlohmann::json::parse(slowed.body)["retry_after"];
  EXPECT_GT(wait, 0);
  // One failure is below the address limit of 3, so only the short wait of a few seconds applies
  // and not the one that can last 15 min.
  EXPECT_LE(wait, 5);
  h.clock.advance_ms(wait * 1000LL);
  EXPECT_EQ(net.login(owner, "motdepasse1").status, 200);
}

// A wrong code leaves the right one usable. The right one needs no token, and its answer brings an
// access token of its own.
TEST(VerifyEmail, DevCodeVerifiesAndSignsIn) {
  TestServer srv;
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  std::string code = reg["dev_code"];
  // 0000 serves as the wrong code unless it is the real one, in which case 0001 does, so the two
  // never coincide.
  std::string wrong = code == "0000" ? "0001" : "0000";
  auto bad = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", wrong}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["error"], "Code invalide");

  auto ok = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", code}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["user"]["email_verified"], true);
  auto me = c.get("/api/users/me", bearer(ok.json()["access_token"]));
  EXPECT_EQ(me.json()["email_verified"], true);
  // A code works once.
  EXPECT_EQ(c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", code}}).status, 400);
}

// The two ways a code ends give different messages: too many tries and too much time.
TEST(VerifyEmail, FiveTriesThenExpiry) {
  TestServer srv;
  auto c = srv.client();
  std::string code = register_user(c, "alice", "alice@x.fr")["dev_code"];
  std::string wrong = code == "0000" ? "0001" : "0000";
  // Five wrong tries use the code up, so the right one comes too late as the sixth.
  for (int i = 0; i < 5; ++i) c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", wrong}});
  auto r = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", code}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["error"], "Trop d'essais : ce code n'est plus valable");

  // Alice's code is spent, so a second account supplies a fresh one. The clock then goes 1 ms past
  // the 15 min a code lasts.
  std::string code2 = register_user(c, "bob", "bob@x.fr")["dev_code"];
  srv.clock.advance_ms(15 * 60 * 1000 + 1);
  auto late = c.post("/api/auth/verify-email", {{"email", "bob@x.fr"}, {"code", code2}});
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.json()["error"], "Code expiré");
}

// The body is empty: the account is taken from the token alone.
HttpResult resend(const HttpClient& c, const std::string& access) {
  return c.post("/api/auth/verify-email/resend", nlohmann::json::object(), bearer(access));
}

// Finds the first run of exactly four digits; the word boundaries keep it from picking a piece out
// of a longer number. A mail without one fails the test but does not stop it, and the result is
// then empty.
std::string mailed_code(const RecordingMailer::Mail& mail) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(mail.text, m, std::regex("\\b\\d{4}\\b"))) << mail.text;
  return m.str();
}

TEST(ResendCode, OnlyForTheSignedInAccountAndOncePerMinute) {
  TestServer srv;
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  // Naming the address is not enough: the answer would hand its code to anyone.
  for (const Headers& h : {Headers{}, bearer("nope")}) {
    auto r = c.post("/api/auth/verify-email/resend", {{"email", "alice@x.fr"}}, h);
    EXPECT_EQ(r.status, 401);
    EXPECT_FALSE(r.json().contains("dev_code"));
  }
  // Registering sent a code just now.
  auto soon = resend(c, reg["access_token"]);
  // The minute counts from the code that registration issued, so the very first request to resend
  // already has to wait.
  ASSERT_EQ(soon.status, 429) << soon.body;
  int wait = soon.json()["retry_after"];
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 60);
  EXPECT_EQ(soon.header("retry-after"), std::to_string(wait));
  EXPECT_EQ(soon.json()["error"],
            "Un code vient d'être envoyé. Réessayez dans " + std::to_string(wait) + " s.");

  srv.clock.advance_ms(wait * 1000LL);
  auto r = resend(c, reg["access_token"]);
  ASSERT_EQ(r.status, 200) << r.body;
  // There is no relay on this server, so nothing was mailed and the new code is in the answer
  // instead.
  EXPECT_EQ(r.json()["sent"], false);
  EXPECT_TRUE(std::regex_match(r.json()["dev_code"].get<std::string>(), std::regex("\\d{4}")));
  // The successful resend starts a new minute of its own.
  EXPECT_EQ(resend(c, reg["access_token"]).status, 429);
}

// Takes a code through expiry and through too many tries, and expects a resend to recover from
// both in the same way.
TEST(ResendCode, ReplacesAnExpiredOrSpentCode) {
  TestServer srv;
  auto c = srv.client();
  struct Case {
    const char* name;
    const char* old_code_error;
    // Makes the given code unusable in the way the case is named after. It runs after the account
    // exists, because the second case sends its wrong tries to that account's address.
    std::function<void(const std::string& code)> spoil;
  } cases[] = {
      {"expired", "Code expiré", [&](const std::string&) { srv.clock.advance_ms(15 * 60 * 1000 + 1); }},
      {"spent", "Trop d'essais : ce code n'est plus valable",
       [&](const std::string& code) {
         std::string wrong = code == "0000" ? "0001" : "0000";
         for (int i = 0; i < 5; ++i)
           c.post("/api/auth/verify-email", {{"email", "spent@x.fr"}, {"code", wrong}});
         // Lets the minute since registration pass, or the resend below would be refused for
         // coming too soon. In the other case the jump of 15 min already covers it.
         srv.clock.advance_ms(60 * 1000);
       }},
  };
  for (const auto& tc : cases) {
    std::string email = std::string(tc.name) + "@x.fr";
    auto reg = register_user(c, tc.name, email);
    std::string old_code = reg["dev_code"];
    tc.spoil(old_code);
    auto stale = c.post("/api/auth/verify-email", {{"email", email}, {"code", old_code}});
    // Confirms that the code really was unusable, and for the expected reason, before a new one is
    // asked for.
    EXPECT_EQ(stale.json()["error"], tc.old_code_error) << tc.name;

    // The signed-in page has kept its session alive meanwhile.
    auto renewed = c.post("/api/auth/refresh", {{"refresh_token", reg["refresh_token"]}});
    ASSERT_EQ(renewed.status, 200);
    std::string access = renewed.json()["access_token"];
    auto r = resend(c, access);
    ASSERT_EQ(r.status, 200) << tc.name << r.body;
    std::string code = r.json()["dev_code"];
    // With four digits the new code can turn out the same as the old one. The old one would then
    // be accepted here and use up the code the next steps need.
    if (code != old_code) {
      EXPECT_EQ(c.post("/api/auth/verify-email", {{"email", email}, {"code", old_code}}).status, 400);
    }
    // A fresh code with its tries counted from zero.
    std::string wrong = code == "0000" ? "0001" : "0000";
    // The message speaks of a wrong code and not of too many tries, so the earlier tries no longer
    // count.
    EXPECT_EQ(c.post("/api/auth/verify-email", {{"email", email}, {"code", wrong}}).json()["error"],
              "Code invalide");
    auto ok = c.post("/api/auth/verify-email", {{"email", email}, {"code", code}});
    ASSERT_EQ(ok.status, 200) << tc.name << ok.body;
    EXPECT_EQ(ok.json()["user"]["email_verified"], true);

    // Passes the minute first, so that the refusal comes from the verified address and not from
    // the limit on resending.
    srv.clock.advance_ms(60 * 1000);
    auto again = resend(c, access);
    EXPECT_EQ(again.status, 400) << tc.name;
    EXPECT_EQ(again.json()["error"], "Adresse e-mail déjà vérifiée");
  }
}

// Follows the new code from the mail back to the server, since the answer no longer carries it.
TEST(ResendCode, WithARelayTheNewCodeIsMailedNotReturned) {
  TestServer srv({.with_mail_relay = true});
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  srv.clock.advance_ms(60 * 1000);
  auto r = resend(c, reg["access_token"]);
  ASSERT_EQ(r.status, 200) << r.body;
  // Comparing the whole body also rules out a code returned beside `sent`.
  EXPECT_EQ(r.json(), (nlohmann::json{{"sent", true}}));
  auto mails = srv.mail().sent();
  // The first mail is from registration, the second from the resend.
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].to, "alice@x.fr");
  auto code = mailed_code(mails[1]);
  auto ok = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", code}});
  EXPECT_EQ(ok.status, 200) << ok.body;
}

// A relay that refuses mail while `down` is set.
class FlakyRelay final : public api::Mailer {
 public:
  // Starts out down, so the mail sent on registration fails too.
  bool down = true;
  int sent = 0;
  // Reports a relay as present even while it refuses mail, so the server tries to send instead of
  // returning the code.
  bool configured() const override { return true; }
  // Counts only the mails it accepted; a refusal is returned as an error and leaves the counter
  // alone.
  Status send(const std::string&, const std::string&, const std::string&) override {
    if (down) return Error{"relay unreachable"};
    ++sent;
    return Ok{};
  }
};

TEST(ResendCode, WhenTheRelayFailsTheUserMayAskAgainAtOnce) {
  // Declared before the harness, which gets a pointer to it, so that it is destroyed after it.
  FlakyRelay relay;
  Harness h({.configure = [](api::Config& c) { c.public_origin = "http://chat.example"; }, .mailer = &relay});
  auto reg = h.call("POST", "/auth/register", nullptr,
                    {{"username", "alice"}, {"email", "alice@x.fr"}, {"password", "motdepasse1"}});
  // The account is created although its mail could not be sent.
  ASSERT_EQ(reg.status, 201) << reg.response.body;
  const Harness::User alice{reg.body["user"]["id"], reg.body["access_token"]};
  // Clears the minute that registration may have started, so that the first resend reaches the
  // relay.
  h.clock.advance_ms(60 * 1000);

  auto failed = h.call("POST", "/auth/verify-email/resend", &alice, nlohmann::json::object());
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.body["error"], "L'e-mail n'a pas pu être envoyé. Réessayez plus tard.");
  // A failed sending must not fall back to handing the code out in the answer.
  EXPECT_EQ(failed.response.body.find("dev_code"), std::string::npos);
  relay.down = false;
  // The clock stands still between the two requests, so a 200 means that the failed one did not
  // start the minute of waiting.
  auto again = h.call("POST", "/auth/verify-email/resend", &alice, nlohmann::json::object());
  EXPECT_EQ(again.status, 200) << again.response.body;
  // Only the last request got a mail through; the one on registration and the first resend both
  // met a relay that was down.
  EXPECT_EQ(relay.sent, 1);
}

// Registration alone: no code in the answer, exactly one mail, and the code found in it verifies
// the address.
TEST(VerifyEmail, WithARelayTheCodeIsMailedNotReturned) {
  TestServer srv({.with_mail_relay = true});
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  EXPECT_FALSE(reg.contains("dev_code"));
  auto mails = srv.mail().sent();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to, "alice@x.fr");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(mails[0].text, m, std::regex("\\b\\d{4}\\b")));
  auto ok = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", m.str()}});
  EXPECT_EQ(ok.status, 200) << ok.body;
}

TEST(Bodies, AFieldOfTheWrongTypeIsRefusedWith400) {
  // The loop below sends 15 bodies with 4 bad values each, 60 requests from one address. The limit
  // is raised so that a 429 cannot take the place of the expected 400.
  TestServer srv({.configure = [](api::Config& c) { c.ip_attempts = 1000; }});
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  const Headers signed_in = bearer(reg["access_token"]);
  using nlohmann::json;
  // The body is valid as written; `field` names the one entry the loop replaces. The headers carry
  // the token for the routes that need a signed-in user.
  struct Case {
    const char* method;
    const char* path;
    json body;
    const char* field;
    Headers headers;
  } cases[] = {
      {"POST",
       "/api/auth/register",
       {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
       "username",
       {}},
      {"POST",
       "/api/auth/register",
       {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
       "email",
       {}},
      {"POST",
       "/api/auth/register",
       {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
       "password",
       {}},
      {"POST", "/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}}, "email", {}},
      {"POST", "/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}}, "password", {}},
      {"POST",
       "/api/auth/login",
       {{"email", "alice@x.fr"}, {"password", "motdepasse1"}, {"totp_code", "123456"}},
       "totp_code",
       {}},
      {"POST", "/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", "1234"}}, "email", {}},
      {"POST", "/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", "1234"}}, "code", {}},
      {"POST", "/api/auth/refresh", {{"refresh_token", reg["refresh_token"]}}, "refresh_token", {}},
      {"POST", "/api/auth/logout", {{"refresh_token", reg["refresh_token"]}}, "refresh_token", signed_in},
      {"POST", "/api/auth/2fa/confirm", {{"code", "123456"}}, "code", signed_in},
      {"POST", "/api/auth/2fa/disable", {{"code", "123456"}}, "code", signed_in},
      {"PATCH", "/api/users/me", {{"username", "alicia"}}, "username", signed_in},
      {"PATCH", "/api/user/focus-mode", {{"enabled", true}}, "enabled", signed_in},
      {"PATCH", "/api/user/focus-mode", {{"focus_mode", true}}, "focus_mode", signed_in},
  };
  for (const auto& tc : cases) {
    // For a boolean field `true` would be the right type, so the string "true" is tried in its
    // place. The other three values, a number, an array and an object, are wrong for both kinds of
    // field.
    bool boolean = tc.body[tc.field].is_boolean();
    for (const json& bad :
         {json(12), boolean ? json("true") : json(true), json::array({"x"}), json{{"a", 1}}}) {
      // Works on a copy, so each bad value is put into an otherwise valid body.
      auto body = tc.body;
      body[tc.field] = bad;
      auto r = c.request(tc.method, tc.path, body.dump(), tc.headers);
      EXPECT_EQ(r.status, 400) << tc.path << " " << body.dump() << " " << r.body;
      EXPECT_EQ(r.json()["error"], std::string("Champ invalide : ") + tc.field)
          << tc.path << " " << body.dump();
    }
  }
  // None of those answers ended the session, changed the account or spent a token.
  EXPECT_EQ(c.get("/api/users/me", signed_in).json()["username"], "alice");
  // The same refresh token was in the refused refresh and sign-out bodies for other values to
  // replace; it can still be used once they are done.
  EXPECT_EQ(c.post("/api/auth/refresh", {{"refresh_token", reg["refresh_token"]}}).status, 200);
  // A body that is not JSON at all is refused too, sign-out included.
  auto garbled = c.request("POST", "/api/auth/logout", "{refresh", signed_in);
  // The text breaks off inside the object, so parsing fails and no field can be named in the
  // message.
  EXPECT_EQ(garbled.status, 400);
  EXPECT_EQ(garbled.json()["error"], "Corps de requête JSON invalide");
}

}  // namespace
}  // namespace lw::test
