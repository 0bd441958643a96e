// Multi-step writes under a database that fails at the n-th step, for n = 0, 1, 2, ... until the
// operation goes through: every failed attempt must leave nothing half-written.
#include <gtest/gtest.h>

#include "auth/totp.h"
#include "store/database.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

// Sends requests to a TestServer whose database is told when to fail, then counts rows to see what
// each attempt left behind. Each loop arms the fault with n, sends one request, disarms with -1
// and leaves at the first success; before that, a 500 must come with unchanged counts. The helper
// runs a query that yields one number and gives -1 when the read brings no value, so a failed
// count cannot pass for an empty table.
int count(store::Database& db, const char* sql) {
  auto n = db.read([&](store::Conn& c) {
    auto s = c.prepare(sql);
    s.step();
    return s.int64(0);
  });
  return n ? static_cast<int>(*n) : -1;
}

TEST(FailureInjection, RegisterIsAllOrNothing) {
  TestServer srv;
  auto c = srv.client();
  int n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 50) << "register never succeeded";
    srv.db().fail_step_after(n);
    auto r = c.post("/api/auth/register",
                    {{"username", "alice"}, {"email", "alice@x.fr"}, {"password", "motdepasse1"}});
    // Disarmed before anything is counted, or the fault would hit the checking queries as well.
    srv.db().fail_step_after(-1);
    if (r.status == 201) break;
    ASSERT_EQ(r.status, 500) << "n=" << n << " " << r.body;
    EXPECT_EQ(r.json()["error"], "Erreur interne du serveur");
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM users"), 0) << n;
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM sessions"), 0) << n;
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM email_codes"), 0) << n;
  }
  EXPECT_GT(n, 2);  // the loop did cover several steps
  EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM users"), 1);
  EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM sessions"), 1);
}

TEST(FailureInjection, FailedRotationKeepsTheOldRefreshTokenUsable) {
  TestServer srv;
  auto c = srv.client();
  auto reg = register_user(c, "alice", "alice@x.fr");
  std::string token = reg["refresh_token"];
  int n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 50);
    srv.db().fail_step_after(n);
    // The same token is sent in each round, so the final success also shows that no failed round
    // used it up.
    auto r = c.post("/api/auth/refresh", {{"refresh_token", token}});
    srv.db().fail_step_after(-1);
    if (r.status == 200) {
      EXPECT_EQ(c.get("/api/users/me", bearer(r.json()["access_token"])).status, 200);
      break;
    }
    ASSERT_EQ(r.status, 500) << "n=" << n << " " << r.body;
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM retired_refresh_tokens"), 0) << n;
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM sessions"), 1) << n;
  }
  // The attempts with n = 0 and n = 1 must both have failed, so the rotation is made of several
  // steps.
  EXPECT_GT(n, 1);
}

TEST(FailureInjection, TwoFactorConfirmIsAllOrNothing) {
  TestServer srv;
  auto c = srv.client();
  std::string access = register_user(c, "alice", "alice@x.fr")["access_token"];
  auto setup = c.post("/api/auth/2fa/setup", nlohmann::json::object(), bearer(access)).json();
  auto secret = base32_decode(setup["secret"]);
  int n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 50);
    // The code depends on the time, so it is computed from the server's own clock, in seconds.
    auto code = auth::totp_at(secret, srv.clock.now_ms() / 1000);
    srv.db().fail_step_after(n);
    auto r = c.post("/api/auth/2fa/confirm", {{"code", code}}, bearer(access));
    srv.db().fail_step_after(-1);
    if (r.status == 200) break;
    ASSERT_EQ(r.status, 500) << "n=" << n << " " << r.body;
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM users WHERE totp_secret IS NOT NULL"), 0);
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM recovery_codes WHERE pending = 0"), 0);
    // Setup stored ten codes as pending; a failed confirm leaves all ten so, and the successful
    // one turns them to pending = 0 together.
    EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM recovery_codes WHERE pending = 1"), 10);
  }
  EXPECT_GT(n, 1);
  EXPECT_EQ(count(srv.db(), "SELECT count(*) FROM recovery_codes WHERE pending = 0"), 10);
  EXPECT_EQ(c.get("/api/users/me", bearer(access)).json()["totp_enabled"], true);
}

}  // namespace
}  // namespace lw::test
