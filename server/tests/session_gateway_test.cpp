// A gateway ticket belongs to the session that took it: once that session ends, its unused
// tickets admit nobody and its open sockets are closed. Over real sockets.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>

#include "store/database.h"
#include "support/test_server.h"
#include "support/ws_client.h"

namespace lw::test {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using nlohmann::json;

// The status a plain upgrade request gets: 101 when admitted.
int upgrade_status(unsigned short port, const std::string& ticket) {
  // Speaks plain HTTP instead of using `WsClient`, because the refusal status itself is what the
  // tests compare.
  asio::io_context ioc;
  tcp::socket socket(ioc);
  asio::connect(socket, tcp::resolver(ioc).resolve("127.0.0.1", std::to_string(port)));
  beast::http::request<beast::http::empty_body> req(beast::http::verb::get, "/ws?ticket=" + ticket, 11);
  req.set(beast::http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(beast::http::field::connection, "Upgrade");
  req.set(beast::http::field::upgrade, "websocket");
  // A WebSocket handshake needs this version and a key besides the two upgrade headers; without
  // them the request could be refused for its form and not for its ticket. The accept value in the
  // reply is not checked.
  req.set(beast::http::field::sec_websocket_version, "13");
  req.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  beast::http::write(socket, req);
  beast::flat_buffer buf;
  beast::http::response<beast::http::string_body> res;
  // With an error code the read does not throw: a connection dropped without a reply gives -1,
  // which equals no expected status. A 101 has no body, so the read ends with its headers.
  beast::error_code ec;
  beast::http::read(socket, buf, res, ec);
  return ec ? -1 : static_cast<int>(res.result_int());
}

struct Tokens {
  std::string access, refresh;
};

// The server does not exist until `start` is called, so each test has to call it before any other
// helper.
struct SessionGateway : ::testing::Test {
  std::unique_ptr<TestServer> server;
  // Built for port 0 only to have a value; `start` replaces it with a client of the real server.
  HttpClient c{0};

  TestServer& srv() { return *server; }
  // Kept out of `SetUp` so that a test can change the configuration before the server is built. It
  // also registers alice, the account that the helpers below sign in to.
  void start(std::function<void(api::Config&)> configure = {}) {
    server = std::make_unique<TestServer>(TestServerOptions{.configure = configure, .with_gateway = true});
    c = server->client();
    register_user(c, "alice", "alice@x.fr");
  }

  // Each call opens a new session for the same user, which is how the tests get one session to end
  // and another to keep.
  Tokens sign_in() {
    auto r = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return {r.json()["access_token"], r.json()["refresh_token"]};
  }
  std::string ticket(const Tokens& t) {
    auto r = c.post("/api/auth/ws-ticket", json::object(), bearer(t.access));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["ticket"];
  }
  // Takes a fresh ticket for each socket. Waiting for the first presence message ensures that the
  // gateway has fully admitted the socket before the test ends its session.
  std::unique_ptr<WsClient> connect(const Tokens& t) {
    auto s = std::make_unique<WsClient>();
    EXPECT_TRUE(s->open(srv().port, ticket(t)));
    EXPECT_TRUE(s->read_type("PRESENCE_INIT"));
    return s;
  }
  // The id of `t`'s session, as the sessions list gives it.
  std::string session_id(const Tokens& t) {
    // The "current" mark depends on the token that asks, so the list must be read with `t`'s own
    // token.
    for (const auto& s : c.get("/api/users/me/sessions", bearer(t.access)).json())
      if (s["current"] == true) return s["id"];
    // Records the failure without stopping, and the caller goes on with an empty id.
    ADD_FAILURE() << "no current session";
    return {};
  }
};

TEST_F(SessionGateway, AnEndedSessionsTicketsAndSocketsAreVoid) {
  // The lambdas capture nothing and receive the fixture as an argument, so the table can be built
  // before the server starts.
  struct Ending {
    const char* how;
    std::function<void(SessionGateway&, const Tokens& ended, const Tokens& other)> end;
  } endings[] = {
      {"sign-out",
       [](SessionGateway& f, const Tokens& ended, const Tokens&) {
         auto r = f.c.post("/api/auth/logout", {{"refresh_token", ended.refresh}}, bearer(ended.access));
         ASSERT_EQ(r.status, 200) << r.body;
       }},
      {"revoked from another device",
       [](SessionGateway& f, const Tokens& ended, const Tokens& other) {
         // The id is read with the ended session's token, where it is the current one, but the
         // deletion is made with the other session's token.
         auto id = f.session_id(ended);
         auto r = f.c.request("DELETE", "/api/users/me/sessions/" + id, {}, bearer(other.access));
         ASSERT_EQ(r.status, 200) << r.body;
       }},
      {"refresh token replayed",
       [](SessionGateway& f, const Tokens& ended, const Tokens&) {
         // The first refresh is legitimate and makes the old token a used one. One millisecond
         // past the grace, presenting it again counts as a replay, which revokes the session.
         ASSERT_EQ(f.c.post("/api/auth/refresh", {{"refresh_token", ended.refresh}}).status, 200);
         f.srv().clock.advance_ms(f.srv().services().config.refresh_grace_ms + 1);
         auto r = f.c.post("/api/auth/refresh", {{"refresh_token", ended.refresh}});
         ASSERT_EQ(r.json()["error"], "Session révoquée");
       }},
  };
  start();
  // One server serves all the endings, with two new sessions each round, so a round does not
  // depend on what the previous one ended.
  for (const auto& e : endings) {
    SCOPED_TRACE(e.how);
    auto ended = sign_in();
    auto other = sign_in();
    auto doomed = connect(ended);
    auto kept = connect(other);
    // Must be taken before the session ends and left unused; the socket above has its own ticket.
    auto spare = ticket(ended);

    e.end(*this, ended, other);
    EXPECT_EQ(upgrade_status(srv().port, spare), 401) << "a ticket taken before the end";
    EXPECT_TRUE(doomed->closed_by_server());

    // The user's other session is untouched: its socket still receives, its tickets admit.
    ASSERT_EQ(
        c.request("PATCH", "/api/user/status", json{{"custom_status", e.how}}.dump(), bearer(other.access))
            .status,
        200);
    auto news = kept->read_type("PRESENCE_UPDATE");
    ASSERT_TRUE(news);
    // The status text is the name of the ending, different in each round, so this update cannot be
    // mistaken for one from an earlier round.
    EXPECT_EQ((*news)["custom_status"], e.how);
    EXPECT_EQ(upgrade_status(srv().port, ticket(other)), 101);
  }
}

TEST_F(SessionGateway, AdmissionChecksThatTheSessionStillExists) {
  // Sessions last 20 s here, tickets 30 s: the ticket outlives its session.
  start([](api::Config& cfg) { cfg.refresh_ttl_ms = 20'000; });
  // A session can also go without any route being told (account removal, say): the ticket is
  // refused all the same.
  auto t = sign_in();
  auto spare = ticket(t);
  std::int64_t id = std::stoll(session_id(t));
  // Deletes the row behind the routes' back, so nothing has announced the end of the session. The
  // count of changed rows proves that the id was the right one; otherwise the refusal below could
  // have another cause.
  auto gone = srv().db().write([&](store::Conn& conn) {
    conn.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, id).run();
    return conn.changes();
  });
  ASSERT_TRUE(gone);
  ASSERT_EQ(*gone, 1);
  EXPECT_EQ(upgrade_status(srv().port, spare), 401);

  // Expired, with its ticket still within its own lifetime.
  auto late = sign_in();
  auto late_ticket = ticket(late);
  // Two tickets of the same age, one for each side of the limit, because the first upgrade uses
  // its own up.
  auto still_good = ticket(late);
  srv().clock.advance_ms(19'000);
  EXPECT_EQ(upgrade_status(srv().port, still_good), 101);
  // Exactly 20 s after sign-in the session counts as expired, while 19 s was still accepted. The
  // ticket is then 20 s old, short of its 30 s, so its own age is not the reason for the refusal.
  srv().clock.advance_ms(1'000);
  EXPECT_EQ(upgrade_status(srv().port, late_ticket), 401);
}

}  // namespace
}  // namespace lw::test
