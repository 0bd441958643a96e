#include <gtest/gtest.h>

#include <regex>

#include "support/test_server.h"

namespace lw::test {
namespace {

TEST(Register, AnswersUserAndTokensAndSignsIn) {
  TestServer srv;
  auto c = srv.client();
  auto r = register_user(c, "  Alice ", "Alice@Example.FR");
  ASSERT_TRUE(r.is_object());
  const auto& u = r["user"];
  EXPECT_EQ(u["username"], "Alice");
  EXPECT_EQ(u["email"], "alice@example.fr");
  EXPECT_TRUE(u["id"].is_string());
  EXPECT_TRUE(std::regex_match(u["discriminator"].get<std::string>(), std::regex("\\d{4}")));
  EXPECT_EQ(u["status"], "online");
  EXPECT_EQ(u["totp_enabled"], false);
  EXPECT_EQ(u["email_verified"], false);
  EXPECT_TRUE(std::regex_match(r["dev_code"].get<std::string>(), std::regex("\\d{4}")));

  auto me = c.get("/api/users/me", bearer(r["access_token"]));
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["id"], u["id"]);
}

TEST(Register, BrowserModeKeepsTokensInHttpOnlyCookies) {
  TestServer srv;
  auto c = srv.client();
  auto r = c.post("/api/auth/register",
                  {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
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
  EXPECT_NE(access_line->find("Path=/api;"), std::string::npos);
  EXPECT_NE(refresh_line->find("Path=/api/auth;"), std::string::npos);

  auto me = c.get("/api/users/me", {{"Cookie", "lw_access=" + *r.set_cookie("lw_access")}});
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["username"], "bob");
}

TEST(Register, SecureCookiesBehindHttpsOrigin) {
  TestServer srv({.configure = [](api::Config& c) { c.public_origin = "https://chat.example"; }});
  auto r = srv.client().post(
      "/api/auth/register",
      {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
      {{"Origin", "https://chat.example"}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_NE(r.set_cookie_line("lw_access")->find("; Secure"), std::string::npos);
}

TEST(Register, RefusesInvalidInput) {
  TestServer srv;
  auto c = srv.client();
  struct Case {
    nlohmann::json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"username", "a"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}}, 400,
       "Le nom d'utilisateur doit contenir entre 2 et 32 caractères"},
      {{{"username", std::string(33, 'a')}, {"email", "a@x.fr"}, {"password", "motdepasse1"}}, 400,
       "Le nom d'utilisateur doit contenir entre 2 et 32 caractères"},
      {{{"username", "a b"}, {"email", "a@x.fr"}, {"password", "motdepasse1"}}, 400,
       "Le nom d'utilisateur ne peut contenir ni espace, ni « @ », ni « # »"},
      {{{"username", "ab"}, {"email", "pas-une-adresse"}, {"password", "motdepasse1"}}, 400,
       "Adresse e-mail invalide"},
      {{{"username", "ab"}, {"email", "a@x.fr"}, {"password", "court12"}}, 400,
       "Le mot de passe doit contenir au moins 8 caractères"},
      {{{"username", "ab"}, {"email", "a@x.fr"}}, 400, "Champ manquant : password"},
      {{{"username", 12}, {"email", "a@x.fr"}, {"password", "motdepasse1"}}, 400,
       "Champ invalide : username"},
  };
  for (const auto& tc : cases) {
    auto r = c.post("/api/auth/register", tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.body.dump();
    EXPECT_EQ(r.json()["error"], tc.error) << tc.body.dump();
  }
  // 32 characters, counted as characters and not bytes, is fine.
  std::string name;
  for (int i = 0; i < 32; ++i) name += "é";
  register_user(c, name, "long@x.fr");
}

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
  auto ok = c.post("/api/auth/login", {{"email", "ALICE@x.fr"}, {"password", "motdepasse1"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["user"]["username"], "alice");
  EXPECT_TRUE(ok.json()["access_token"].is_string());
  EXPECT_TRUE(ok.json()["refresh_token"].is_string());

  for (auto [email, pw] : {std::pair{"alice@x.fr", "motdepasse2"}, std::pair{"nobody@x.fr", "motdepasse1"}}) {
    auto bad = c.post("/api/auth/login", {{"email", email}, {"password", pw}});
    EXPECT_EQ(bad.status, 401) << email;
    EXPECT_EQ(bad.json()["error"], "Identifiants invalides") << email;
  }
}

TEST(Login, RateLimitedPerAddressWithRetryAfter) {
  TestServer srv({.configure = [](api::Config& c) { c.ip_attempts = 3; }});
  auto c = srv.client();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.post("/api/auth/login", {{"email", "a@x.fr"}, {"password", "xxxxxxxx"}}).status, 401);
  auto r = c.post("/api/auth/login", {{"email", "b@x.fr"}, {"password", "xxxxxxxx"}});
  ASSERT_EQ(r.status, 429) << r.body;
  int wait = r.json()["retry_after"].get<int>();
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 60);
  EXPECT_EQ(r.header("retry-after"), std::to_string(wait));
  srv.clock.advance_ms(wait * 1000LL);
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "b@x.fr"}, {"password", "xxxxxxxx"}}).status, 401);
}

TEST(Login, RateLimitedPerAccountEvenWithTheRightPassword) {
  TestServer srv({.configure = [](api::Config& c) { c.account_failures = 2; }});
  auto c = srv.client();
  register_user(c, "alice", "alice@x.fr", "motdepasse1");
  for (int i = 0; i < 2; ++i)
    c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "mauvais!!"}});
  auto r = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_TRUE(r.json()["retry_after"].is_number_integer());
  // Another account from the same address is not held back.
  register_user(c, "bob", "bob@x.fr", "motdepasse1");
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "bob@x.fr"}, {"password", "motdepasse1"}}).status, 200);
}

TEST(VerifyEmail, DevCodeVerifiesAndSignsIn) {
  TestServer srv;
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  std::string code = reg["dev_code"];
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

TEST(VerifyEmail, FiveTriesThenExpiry) {
  TestServer srv;
  auto c = srv.client();
  std::string code = register_user(c, "alice", "alice@x.fr")["dev_code"];
  std::string wrong = code == "0000" ? "0001" : "0000";
  for (int i = 0; i < 5; ++i)
    c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", wrong}});
  auto r = c.post("/api/auth/verify-email", {{"email", "alice@x.fr"}, {"code", code}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["error"], "Trop d'essais : ce code n'est plus valable");

  std::string code2 = register_user(c, "bob", "bob@x.fr")["dev_code"];
  srv.clock.advance_ms(15 * 60 * 1000 + 1);
  auto late = c.post("/api/auth/verify-email", {{"email", "bob@x.fr"}, {"code", code2}});
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.json()["error"], "Code expiré");
}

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

}  // namespace
}  // namespace lw::test
