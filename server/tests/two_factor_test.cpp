/*
 * Drives two-factor login through the HTTP API of an in-process server: set-up, confirmation,
 * login, recovery codes, disabling and rate limiting. The fixture registers one account and
 * computes codes from the secret the server handed out, using the server's own manual clock. Tests
 * move that clock instead of waiting. A step is used up once a code for it is accepted, so the
 * order of logins within a test matters.
 */
#include <gtest/gtest.h>

#include <regex>

#include "auth/totp.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

class TwoFactor : public ::testing::Test {
 protected:
  explicit TwoFactor(TestServerOptions options = {}) : srv(std::move(options)) {}

  void SetUp() override {
    auto reg = register_user(c, "alice", "alice@x.fr");
    access = reg["access_token"];
  }

  // Needs secret to be set, by enable() or by the test itself. A positive offset gives the code of
  // a later step, as a phone with a fast clock would show.
  std::string code_now(int step_offset = 0) const {
    return auth::totp_at(secret, srv.clock.now_ms() / 1000 + step_offset * auth::k_totp_period);
  }

  HttpResult login(const std::optional<std::string>& code) const {
    nlohmann::json body = {{"email", "alice@x.fr"}, {"password", "motdepasse1"}};
    // Without a value the field is left out of the body altogether, which differs from sending an
    // empty code.
    if (code) body["totp_code"] = *code;
    return c.post("/api/auth/login", body);
  }

  // Set-up and confirmation; afterwards the clock stands in the next step.
  nlohmann::json enable() {
    auto setup = c.post("/api/auth/2fa/setup", nlohmann::json::object(), bearer(access));
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions returning void.
    EXPECT_EQ(setup.status, 200) << setup.body;
    auto j = setup.json();
    secret = base32_decode(j["secret"]);
    auto ok = c.post("/api/auth/2fa/confirm", {{"code", code_now()}}, bearer(access));
    EXPECT_EQ(ok.status, 200) << ok.body;
    // A full period further on, code_now() yields a code for a new step, so tests do not depend on
    // the one spent on confirming.
    srv.clock.advance_ms(auth::k_totp_period * 1000);
    return j;
  }

  // Must stay declared before c, whose initialiser asks this server for a client on its port.
  TestServer srv;
  HttpClient c = srv.client();
  std::string access;
  std::string secret;
};

TEST_F(TwoFactor, SetupAnswerShape) {
  auto setup = c.post("/api/auth/2fa/setup", nlohmann::json::object(), bearer(access)).json();
  std::string b32 = setup["secret"];
  EXPECT_TRUE(std::regex_match(b32, std::regex("[A-Z2-7]{32}")));
  std::string uri = setup["qr_url"];
  EXPECT_EQ(uri.rfind("otpauth://totp/Lumenwick:", 0), 0u) << uri;
  EXPECT_NE(uri.find("secret=" + b32), std::string::npos);
  ASSERT_EQ(setup["backup_codes"].size(), 10u);
  for (const auto& code : setup["backup_codes"])
    EXPECT_TRUE(std::regex_match(code.get<std::string>(), std::regex("[0-9a-f]{4}-[0-9a-f]{4}")));
  // Nothing changes until confirmed.
  EXPECT_EQ(c.get("/api/users/me", bearer(access)).json()["totp_enabled"], false);
  EXPECT_EQ(login(std::nullopt).status, 200);
}

TEST_F(TwoFactor, ConfirmNeedsTheRightCode) {
  auto setup = c.post("/api/auth/2fa/setup", nlohmann::json::object(), bearer(access)).json();
  secret = base32_decode(setup["secret"]);
  // Three steps ahead is outside the one step of tolerance. The refusal keeps the pending set-up,
  // as the same secret confirms it just below.
  auto bad = c.post("/api/auth/2fa/confirm", {{"code", code_now(3)}}, bearer(access));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["error"], "Code invalide");
  EXPECT_EQ(c.post("/api/auth/2fa/confirm", {{"code", code_now()}}, bearer(access)).status, 200);
  EXPECT_EQ(c.get("/api/users/me", bearer(access)).json()["totp_enabled"], true);
  auto again = c.post("/api/auth/2fa/setup", nlohmann::json::object(), bearer(access));
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json()["error"], "La double authentification est déjà activée");
}

TEST_F(TwoFactor, LoginAsksForTheCodeAndChecksIt) {
  enable();
  auto r = login(std::nullopt);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.json()["error"], "totp_required");
  EXPECT_FALSE(r.json().contains("access_token"));
  EXPECT_EQ(login("").json()["error"], "totp_required");

  auto wrong = login(code_now(5));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json()["error"], "Code 2FA invalide");

  auto ok = login(code_now());
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_TRUE(ok.json()["access_token"].is_string());
}

TEST_F(TwoFactor, AcceptedCodeIsRefusedForTheRestOfItsWindow) {
  enable();
  auto code = code_now();
  EXPECT_EQ(login(code).status, 200);
  EXPECT_EQ(login(code).status, 401);
  // In the same step the code is already used; in the next it is one step old, within tolerance
  // but not newer than the accepted one. Both ways it is refused.
  srv.clock.advance_ms(10'000);  // may still be the same step, or the next one
  EXPECT_EQ(login(code).status, 401);
  // A code from a step before the accepted one is stale too.
  EXPECT_EQ(login(code_now(-1)).status, 401);
}

TEST_F(TwoFactor, OneStepOfClockSkewIsTolerated) {
  enable();
  srv.clock.advance_ms(3 * auth::k_totp_period * 1000);
  // The slow code has to come first, since accepted steps must rise: with the clock in step S, S-1
  // and then S+1 pass, while the reverse order would refuse S-1.
  EXPECT_EQ(login(code_now(-1)).status, 200);  // a slow phone
  EXPECT_EQ(login(code_now(+1)).status, 200);  // a fast one
  srv.clock.advance_ms(3 * auth::k_totp_period * 1000);
  // This step is later than the ones accepted above, so only its distance from the clock can
  // refuse it.
  EXPECT_EQ(login(code_now(+2)).status, 401);
}

TEST_F(TwoFactor, RecoveryCodesWorkOnceEach) {
  auto setup = enable();
  std::string first = setup["backup_codes"][0];
  std::string second = setup["backup_codes"][1];
  // Recovery codes travel in the same totp_code field as the six-digit ones.
  EXPECT_EQ(login(first).status, 200);
  EXPECT_EQ(login(first).status, 401);
  // Typed in capitals, as people copy them.
  std::string upper = second;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(login(upper).status, 200);
  EXPECT_EQ(login("0000-0000").status, 401);
}

TEST_F(TwoFactor, DisableNeedsACodeThenLoginIsPlainAgain) {
  auto setup = enable();
  auto bad = c.post("/api/auth/2fa/disable", {{"code", "123456"}}, bearer(access));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["error"], "Code invalide");
  auto ok = c.post("/api/auth/2fa/disable", {{"code", code_now()}}, bearer(access));
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(c.get("/api/users/me", bearer(access)).json()["totp_enabled"], false);
  EXPECT_EQ(login(std::nullopt).status, 200);
  // The old recovery codes died with it.
  auto off = c.post("/api/auth/2fa/disable", {{"code", setup["backup_codes"][2]}}, bearer(access));
  // The answer is that two-factor is off, not that the code is wrong.
  EXPECT_EQ(off.json()["error"], "La double authentification n'est pas activée");
}

class TwoFactorStrict : public TwoFactor {
 protected:
  TwoFactorStrict() : TwoFactor({.configure = [](api::Config& cfg) { cfg.account_failures = 3; }}) {}
};

TEST_F(TwoFactorStrict, WrongCodesAreRateLimitedPerAccount) {
  enable();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.post("/api/auth/2fa/disable", {{"code", "000000"}}, bearer(access)).status, 400);
  // The code is right this time, so the 429 shows that the limit of three failures applies before
  // a correct code can help.
  auto r = c.post("/api/auth/2fa/disable", {{"code", code_now()}}, bearer(access));
  EXPECT_EQ(r.status, 429);
  EXPECT_GT(r.json()["retry_after"].get<int>(), 0);
}

}  // namespace
}  // namespace lw::test
