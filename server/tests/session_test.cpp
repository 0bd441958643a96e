/*
 * Exercises the life of a session over HTTP: how it is opened, renewed, listed and ended, with a
 * manual clock standing for the passing of time. Each test starts its own server, so accounts and
 * clock are not shared. Clients that send an Origin get their tokens as cookies, the others get
 * them in the body, and both ways are covered. Whether a session is alive is judged from outside,
 * by reading the user's own profile with the access token and by trying to refresh.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/test_server.h"

namespace lw::test {
namespace {

// The pair a session holds at one moment; a successful refresh replaces both halves.
struct Tokens {
  std::string access, refresh;
};

Tokens tokens_of(const nlohmann::json& j) { return {j["access_token"], j["refresh_token"]}; }

// Registering already opens a session, so a later `sign_in` for the same name makes a second one.
Tokens sign_up(const HttpClient& c, const std::string& name = "alice") {
  return tokens_of(register_user(c, name, name + "@x.fr"));
}

// The e-mail follows the pattern used by `sign_up`, so the name alone identifies the account. No
// Origin is sent, which is why the tokens are in the body; the User-Agent is what the sessions
// list later shows as the device.
Tokens sign_in(const HttpClient& c, const std::string& name = "alice",
               const Headers& h = {{"User-Agent", "Mozilla/5.0 (X11; Linux) Chrome/120"}}) {
  auto r = c.post("/api/auth/login", {{"email", name + "@x.fr"}, {"password", "motdepasse1"}}, h);
  EXPECT_EQ(r.status, 200) << r.body;
  return tokens_of(r.json());
}

// The probe for a living session: 200 while the access token is accepted, 401 once it has expired
// or its session has ended.
int me_status(const HttpClient& c, const std::string& access) {
  return c.get("/api/users/me", bearer(access)).status;
}

// Sends no access token, since a refresh has to work after that one has expired.
HttpResult refresh(const HttpClient& c, const std::string& token) {
  return c.post("/api/auth/refresh", {{"refresh_token", token}});
}

TEST(Session, MissingOrUnknownAccessTokenIs401) {
  TestServer srv;
  auto c = srv.client();
  // Four ways of not being signed in: no credentials, an unknown token, another authorization
  // scheme and an unknown cookie. Each must give a 401 with an error text.
  for (const Headers& h : {Headers{}, bearer("nope"), Headers{{"Authorization", "Basic eA=="}},
                           Headers{{"Cookie", "lw_access=nope"}}}) {
    auto r = c.get("/api/users/me", h);
    EXPECT_EQ(r.status, 401);
    EXPECT_TRUE(r.json()["error"].is_string());
  }
}

TEST(Session, AccessTokenExpiresAndRefreshRotatesBoth) {
  TestServer srv;
  auto c = srv.client();
  auto t = sign_up(c);
  // One millisecond past 15 minutes. The refresh token lives longer and is still accepted below.
  srv.clock.advance_ms(15 * 60 * 1000 + 1);
  EXPECT_EQ(me_status(c, t.access), 401);

  auto r = refresh(c, t.refresh);
  ASSERT_EQ(r.status, 200) << r.body;
  auto n = tokens_of(r.json());
  EXPECT_NE(n.access, t.access);
  EXPECT_NE(n.refresh, t.refresh);
  EXPECT_EQ(me_status(c, n.access), 200);
  // The new refresh token rotates in turn.
  auto again = refresh(c, n.refresh);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(me_status(c, again.json()["access_token"]), 200);
}

// A used refresh token has two meanings, told apart by its age: soon after the rotation it is a
// second tab, later it is a replay. The test asks at 5 s and at 5 + 6 = 11 s, so the grace has to
// end between the two.
TEST(Session, ReusedRefreshTokenRevokesTheSessionAfterGrace) {
  TestServer srv;
  auto c = srv.client();
  auto t = sign_up(c);
  auto first = refresh(c, t.refresh);
  ASSERT_EQ(first.status, 200);
  auto n = tokens_of(first.json());

  // A second tab refreshing with the same token within the grace gets the same pair.
  srv.clock.advance_ms(5'000);
  auto twin = refresh(c, t.refresh);
  ASSERT_EQ(twin.status, 200) << twin.body;
  // The same pair, not another valid one: a second rotation here would leave the first tab holding
  // tokens that are already replaced.
  EXPECT_EQ(tokens_of(twin.json()).access, n.access);
  EXPECT_EQ(tokens_of(twin.json()).refresh, n.refresh);

  // Later, the old token is a replay: the whole session ends, new tokens included.
  srv.clock.advance_ms(6'000);
  auto replay = refresh(c, t.refresh);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(replay.json()["error"], "Session révoquée");
  // The newest pair was never misused, yet it ends too, because the revocation applies to the
  // session and not to one token.
  EXPECT_EQ(me_status(c, n.access), 401);
  EXPECT_EQ(refresh(c, n.refresh).status, 401);
}

TEST(Session, ConcurrentRefreshesOfOneSessionGetOnePair) {
  TestServer srv;
  auto c = srv.client();
  auto t = sign_up(c);
  // Sized before the threads start, so each writes to its own element and none of them moves. The
  // results are read only after the joins.
  std::vector<HttpResult> results(4);
  std::vector<std::thread> threads;
  for (auto& out : results) threads.emplace_back([&] { out = refresh(c, t.refresh); });
  for (auto& th : threads) th.join();
  for (const auto& r : results) {
    ASSERT_EQ(r.status, 200) << r.body;
    // Had each request rotated in turn, the access tokens would differ, and the later requests
    // would have presented a token already used.
    EXPECT_EQ(r.json()["access_token"], results[0].json()["access_token"]);
  }
  EXPECT_EQ(me_status(c, results[0].json()["access_token"]), 200);
}

TEST(Session, RefreshTokenExpires) {
  TestServer srv({.configure = [](api::Config& c) { c.refresh_ttl_ms = 3600 * 1000; }});
  auto c = srv.client();
  auto t = sign_up(c);
  // Exactly the configured lifetime: the token is already expired at that instant, not one
  // millisecond later.
  srv.clock.advance_ms(3600 * 1000);
  auto r = refresh(c, t.refresh);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.json()["error"], "Session expirée");
  // An empty token is treated as a failed sign-in (401), not as a malformed request.
  EXPECT_EQ(refresh(c, "").status, 401);
}

TEST(Session, BrowserRefreshUsesAndRenewsCookies) {
  TestServer srv;
  auto c = srv.client();
  // The Origin header makes this a browser registration, so the tokens are read from the cookies
  // of the reply.
  auto reg =
      c.post("/api/auth/register", {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
             {{"Origin", srv.origin()}});
  auto refresh_cookie = *reg.set_cookie("lw_refresh");
  auto r = c.post("/api/auth/refresh", nlohmann::json::object(),
                  {{"Origin", srv.origin()}, {"Cookie", "lw_refresh=" + refresh_cookie}});
  ASSERT_EQ(r.status, 200) << r.body;
  // In browser mode the access token travels only as a cookie and must not appear in the body as
  // well.
  EXPECT_FALSE(r.json().contains("access_token"));
  auto access = r.set_cookie("lw_access");
  auto renewed = r.set_cookie("lw_refresh");
  ASSERT_TRUE(access && renewed);
  EXPECT_NE(*renewed, refresh_cookie);
  EXPECT_EQ(c.get("/api/users/me", {{"Cookie", "lw_access=" + *access}}).status, 200);
}

// A browser attaches cookies by itself, even to a request started by another site, so a cookie
// alone must not allow a write. The Origin decides, or Sec-Fetch-Site when there is none: the
// server's own origin and the configured one pass, a foreign or missing one gets 403.
TEST(Session, CookieCredentialsChangeStateOnlyFromTheOwnOrAllowedOrigin) {
  TestServer srv({.configure = [](api::Config& c) { c.allowed_origins = {"lumenwick-app://app"}; }});
  auto c = srv.client();
  auto reg =
      c.post("/api/auth/register", {{"username", "bob"}, {"email", "bob@x.fr"}, {"password", "motdepasse1"}},
             {{"Origin", srv.origin()}});
  auto cookie = "lw_access=" + *reg.set_cookie("lw_access");
  struct Case {
    Headers extra;
    int status;
  } cases[] = {
      {{{"Origin", "http://evil.example"}}, 403}, {{}, 403},  // no Origin, nothing else to go by
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},  {{{"Sec-Fetch-Site", "same-origin"}}, 200},
      {{{"Origin", srv.origin()}}, 200},          {{{"Origin", "lumenwick-app://app"}}, 200},
  };
  for (const auto& tc : cases) {
    Headers h = tc.extra;
    // Added to a copy, after the case's own header, so that `extra[0]` stays the case's header for
    // the failure message.
    h.emplace_back("Cookie", cookie);
    // 2FA set-up is a cookie-authenticated write.
    auto r = c.post("/api/auth/2fa/setup", nlohmann::json::object(), h);
    EXPECT_EQ(r.status, tc.status) << (tc.extra.empty() ? "none" : tc.extra[0].second) << r.body;
  }
  // Reads are not state-changing and need no Origin.
  EXPECT_EQ(c.get("/api/users/me", {{"Cookie", cookie}}).status, 200);
}

TEST(Session, LogoutRevokesTheSession) {
  TestServer srv;
  auto c = srv.client();
  auto t = sign_up(c);
  // A second session of the same user, there to show that signing out leaves it alone.
  auto other = sign_in(c);
  auto r = c.post("/api/auth/logout", {{"refresh_token", t.refresh}}, bearer(t.access));
  ASSERT_EQ(r.status, 200);
  // An empty value replaces the browser's cookie; the server side is checked by the two calls that
  // follow.
  EXPECT_EQ(r.set_cookie("lw_access"), "");
  EXPECT_EQ(me_status(c, t.access), 401);
  EXPECT_EQ(refresh(c, t.refresh).status, 401);
  EXPECT_EQ(me_status(c, other.access), 200);  // only that session

  // Browser mode: the cookie names the session.
  auto reg = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}},
                    {{"Origin", srv.origin()}});
  auto access = *reg.set_cookie("lw_access");
  // The body is empty and only the access cookie is sent, so the session to end has to be found
  // from that cookie.
  auto out = c.post("/api/auth/logout", nlohmann::json::object(),
                    {{"Origin", srv.origin()}, {"Cookie", "lw_access=" + access}});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(c.get("/api/users/me", {{"Cookie", "lw_access=" + access}}).status, 401);
}

TEST(Sessions, ListShowsCurrentFirstAndDeleteRevokes) {
  TestServer srv;
  auto c = srv.client();
  auto first = sign_up(c);
  // Two minutes apart, so the second session is clearly the more recent. The first is still listed
  // first when it is the one asking: being current counts before recency.
  srv.clock.advance_ms(120'000);
  auto second = sign_in(c);
  auto r = c.get("/api/users/me/sessions", bearer(first.access));
  ASSERT_EQ(r.status, 200) << r.body;
  auto list = r.json();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["current"], true);
  EXPECT_EQ(list[1]["current"], false);
  EXPECT_EQ(list[1]["device"], "Mozilla/5.0 (X11; Linux) Chrome/120");
  EXPECT_EQ(list[1]["ip"], "127.0.0.1");
  // The ids are strings in JSON too, not numbers, which is what lets the deletion below put one
  // straight into the path.
  for (const auto& s : list)
    for (const char* k : {"id", "device", "ip", "last_seen", "created_at"})
      EXPECT_TRUE(s[k].is_string()) << k;

  auto del = c.request("DELETE", "/api/users/me/sessions/" + list[1]["id"].get<std::string>(), {},
                       bearer(first.access));
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(me_status(c, second.access), 401);
  EXPECT_EQ(refresh(c, second.refresh).status, 401);
  // Asked with the first session's token, so it also shows that the session which made the
  // deletion is still alive.
  EXPECT_EQ(c.get("/api/users/me/sessions", bearer(first.access)).json().size(), 1u);
}

TEST(Sessions, CannotDeleteAnotherUsersSession) {
  TestServer srv;
  auto c = srv.client();
  auto alice = sign_up(c, "alice");
  auto bob = sign_up(c, "bob");
  // Read with bob's own token, so it is a real id of a living session, one that alice has no right
  // to end.
  auto bob_session = c.get("/api/users/me/sessions", bearer(bob.access)).json()[0]["id"];
  // Another user's session, an unknown number and a text that is no id all get the same answer, so
  // alice cannot learn which ids exist.
  for (std::string id : {bob_session.get<std::string>(), std::string("123"), std::string("abc")}) {
    auto r = c.request("DELETE", "/api/users/me/sessions/" + id, {}, bearer(alice.access));
    EXPECT_EQ(r.status, 404) << id;
    EXPECT_EQ(r.json()["error"], "Session introuvable");
  }
  // The refusal alone would not prove that nothing happened; bob's token must still work.
  EXPECT_EQ(me_status(c, bob.access), 200);
}

}  // namespace
}  // namespace lw::test
