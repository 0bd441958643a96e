// The gateway over real sockets: admission by ticket, bad frames, delivery to subscribers only,
// and a client that stops reading dropped without holding up the others.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "protocol/protocol.h"
#include "support/raw_connection.h"
#include "support/test_server.h"
#include "support/ws_client.h"

using namespace lw;
using namespace lw::test;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

// The status a plain upgrade request gets (Beast's client does not report a refusal's status);
// `body` receives the answer's body.
int upgrade_status(unsigned short port, const std::string& target, const std::string& origin = "",
                   const std::string& version = "13",
                   const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==", const std::string& host = "",
                   std::string* body = nullptr) {
  // Each call makes its own connection, which closes on return. Even after a 101 no socket stays
  // open, so the server sees the client leave right after the upgrade.
  asio::io_context ioc;
  tcp::socket socket(ioc);
  tcp::resolver resolver(ioc);
  asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port)));
  beast::http::request<beast::http::empty_body> req(beast::http::verb::get, target, 11);
  req.set(beast::http::field::host, host.empty() ? "127.0.0.1:" + std::to_string(port) : host);
  req.set(beast::http::field::connection, "Upgrade");
  req.set(beast::http::field::upgrade, "websocket");
  req.set(beast::http::field::sec_websocket_version, version);
  // An empty key or origin leaves the header out altogether instead of sending it blank, which is
  // how the tests ask for an upgrade without a key or from a client that names no origin.
  if (!key.empty()) req.set(beast::http::field::sec_websocket_key, key);
  if (!origin.empty()) req.set(beast::http::field::origin, origin);
  beast::http::write(socket, req);
  beast::flat_buffer buf;
  beast::http::response<beast::http::string_body> res;
  beast::error_code ec;
  // The error goes into ec instead of being thrown, and an unreadable answer becomes -1, which
  // matches no HTTP status.
  beast::http::read(socket, buf, res, ec);
  if (body) *body = res.body();
  return ec ? -1 : static_cast<int>(res.result_int());
}

struct GatewaySocketTest : ::testing::Test {
  std::unique_ptr<TestServer> server;
  // Port 0 is a placeholder; start() replaces this client with one for the running server.
  HttpClient http{0};
  std::string alice_token, bob_token, server_id, channel_id;

  // Has to run before the other helpers, which use the server and the ids it sets. It registers
  // both users, lets Alice create a server and brings Bob in through an invite, so both are
  // members who can view channel_id, the first channel listed. Limits and configuration are
  // parameters because they must be set before the server is built.
  void start(net::WsLimits limits = {}, std::function<void(api::Config&)> configure = {}) {
    TestServerOptions options;
    options.with_gateway = true;
    options.gateway_limits = limits;
    options.configure = std::move(configure);
    server = std::make_unique<TestServer>(options);
    http = server->client();
    alice_token = register_user(http, "alice", "alice@example.org")["access_token"];
    bob_token = register_user(http, "bob", "bob@example.org")["access_token"];
    auto made = http.post("/api/servers", {{"name", "Forge"}}, bearer(alice_token));
    ASSERT_EQ(made.status, 201) << made.body;
    server_id = made.json()["id"];
    auto detail = http.get("/api/servers/" + server_id, bearer(alice_token));
    channel_id = detail.json()["channels"][0]["id"];
    auto invite = http.post("/api/servers/" + server_id + "/invites", {{"max_age", 0}}, bearer(alice_token));
    auto joined = http.post("/api/servers/join/" + std::string(invite.json()["code"]), json::object(),
                            bearer(bob_token));
    ASSERT_EQ(joined.status, 200) << joined.body;
  }

  std::string ticket(const std::string& token) {
    auto r = http.post("/api/auth/ws-ticket", json::object(), bearer(token));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["ticket"];
  }

  // Draws a fresh ticket, since each admits once, and reads up to PRESENCE_INIT, which the hub
  // sends on attaching. On return the hub knows the connection.
  std::unique_ptr<WsClient> open(const std::string& token) {
    auto c = std::make_unique<WsClient>();
    EXPECT_EQ(c->connect(server->port, "/ws?ticket=" + ticket(token)), 101);
    EXPECT_TRUE(c->read_type("PRESENCE_INIT"));
    return c;
  }

  void subscribe(WsClient& c) {
    auto ch = std::stoll(channel_id);
    // Taken before the frame is sent, or a quick server could change the count first and the wait
    // would never end. Any change ends the wait, so nobody else may subscribe to or leave the
    // channel meanwhile.
    auto before = server->hub().subscriber_count(ch);
    c.send(json{{"type", "SUBSCRIBE_CHANNEL"}, {"channel_id", channel_id}}.dump());
    // No acknowledgement exists; the hub's own count says when it took effect.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server->hub().subscriber_count(ch) == before) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "subscription never took effect";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(GatewaySocketTest, TicketsAreSingleUseAndExpire) {
  start();
  EXPECT_EQ(http.post("/api/auth/ws-ticket", json::object()).status, 401);

  auto t = ticket(alice_token);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + t), 101);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + t), 401) << "a ticket admits once";

  auto late = ticket(alice_token);
  // The server's clock is moved 1 ms past the 30,000 ms a ticket lives, so the test does not have
  // to wait.
  server->clock.advance_ms(30'001);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + late), 401);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=nope"), 401);
  EXPECT_EQ(upgrade_status(server->port, "/ws"), 401);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + ticket(alice_token), "https://evil.example"), 403);
  auto own = ticket(alice_token);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + own, server->origin()), 101);

  // A malformed upgrade is refused without spending the ticket.
  auto kept = ticket(alice_token);
  // One ticket goes through four requests: version 12 gives 426, a missing key 400, a key that is
  // too short 400, and the correct request 101. The last answer shows that the headers are checked
  // before the ticket is redeemed.
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + kept, "", "12"), 426);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + kept, "", "13", ""), 400);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + kept, "", "13", "short=="), 400);
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + kept), 101);
}

TEST_F(GatewaySocketTest, TheGatewayAdmitsTheOriginsTheRoutesAdmit) {
  start({}, [](api::Config& c) {
    c.public_origin = "https://chat.example.org";
    c.allowed_origins = {"lumenwick-app://app"};
  });
  struct Case {
    std::string origin;
    int status;
  };
  // The server's own origin stays admitted beside the configured public one, and so does a request
  // without an Origin header. The address that merely begins with the public origin would slip
  // through a comparison by prefix.
  for (const auto& c : {Case{"https://chat.example.org", 101}, Case{server->origin(), 101},
                        Case{"lumenwick-app://app", 101}, Case{"", 101}, Case{"https://evil.example", 403},
                        Case{"https://chat.example.org.evil.example", 403}, Case{"null", 403}}) {
    EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + ticket(alice_token), c.origin), c.status)
        << c.origin;
  }
}

TEST_F(GatewaySocketTest, PingsClosesAndProtocolErrorsAreAnsweredAsTheProtocolSays) {
  start();
  auto ch = std::stoll(channel_id);
  auto alice = open(alice_token);
  auto bob = open(bob_token);
  subscribe(*alice);
  subscribe(*bob);
  alice->ping("abc");
  // Alice's frames are handled in order: once Bob sees her typing, the ping was answered.
  alice->send(json{{"type", "TYPING_START"}, {"channel_id", channel_id}}.dump());
  ASSERT_TRUE(bob->read_type("TYPING_START"));
  // Reading up to this event takes Alice's client past the pong sent before it.
  server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, ch}, "AFTER_PING", {});
  ASSERT_TRUE(alice->read_type("AFTER_PING"));
  EXPECT_EQ(alice->pongs(), std::vector<std::string>{"abc"});

  // A close started by the client is answered with a close frame, then the server hangs up.
  EXPECT_FALSE(alice->close()) << "close handshake";

  // An unmasked frame breaks the protocol: close 1002.
  bob->send_raw(std::string("\x81\x02{}", 4));
  // The length byte 0x02 in the frame above has its mask bit clear, while the protocol requires
  // clients to mask. Reading goes on until the connection ends, and the close code can then be
  // checked.
  while (bob->read()) {  // presence news may come first
  }
  EXPECT_TRUE(bob->closed());
  EXPECT_EQ(bob->close_code(), 1002);

  // Shut-down: every connection gets a close frame.
  auto again = open(alice_token);
  server->hub().close_all();
  while (again->read()) {}
  // 1001 is the protocol's code for an endpoint that is going away.
  EXPECT_EQ(again->close_code(), 1001);
}

TEST_F(GatewaySocketTest, ASilentConnectionIsClosedAndAHeartbeatingOneIsNot) {
  net::WsLimits limits;
  limits.idle_timeout_s = 2;
  start(limits);
  auto silent = open(alice_token);
  auto talking = open(bob_token);
  silent->set_read_timeout(30);  // far beyond the idle limit: the server must end it first
  std::atomic<bool> done{false};
  // One heartbeat every 200 ms makes about ten in each idle period of two seconds, so a slow
  // machine can miss several without losing the connection.
  std::thread heart([&] {
    while (!done) {
      talking->send(R"({"type":"HEARTBEAT"})");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  while (silent->read()) {}
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the process.
  EXPECT_TRUE(silent->closed());
  done = true;
  // Joined before the main thread reads from this client, so the two threads do not use it at the
  // same time.
  heart.join();
  // The one that kept talking is still served.
  auto bob_id = http.get("/api/users/me", bearer(bob_token)).json()["id"].get<std::string>();
  server->hub().publish({gateway::Audience::Kind::User, std::stoll(bob_id)}, "STILL_HERE", {});
  EXPECT_TRUE(talking->read_type("STILL_HERE"));
}

TEST_F(GatewaySocketTest, SubscribersReceiveAChannelsEventsAndOthersDoNot) {
  start();
  auto alice = open(alice_token);
  auto bob = open(bob_token);
  subscribe(*alice);
  // Published straight on the hub, so the test needs no message in the database and chooses the
  // payload itself.
  server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, std::stoll(channel_id)},
                        "MESSAGE_CREATE", {{"id", "1"}, {"channel_id", channel_id}});
  auto got = alice->read_type("MESSAGE_CREATE");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["id"], "1");
  // Bob is a member but did not subscribe: what reaches him next is only a later, direct event.
  server->hub().publish({gateway::Audience::Kind::User, 0}, "NOBODY", {});
  auto bob_id = http.get("/api/users/me", bearer(bob_token)).json()["id"].get<std::string>();
  server->hub().publish({gateway::Audience::Kind::User, std::stoll(bob_id)}, "DIRECT", {});
  // A MESSAGE_CREATE meant for Bob would have been queued before DIRECT, so finding DIRECT first
  // shows that none was sent to him.
  auto next = bob->read_past_presence();
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["type"], "DIRECT");

  // Typing goes to the other subscribers, named by the server, not by the client.
  subscribe(*bob);
  alice->send(
      json{{"type", "TYPING_START"}, {"channel_id", channel_id}, {"user_id", "999"}, {"username", "forged"}}
          .dump());
  auto typing = bob->read_type("TYPING_START");
  ASSERT_TRUE(typing);
  EXPECT_EQ((*typing)["username"], "alice");
}

TEST_F(GatewaySocketTest, AnOverwriteStopsAndRestartsAMembersChannelEventsOnTheOpenSocket) {
  start();
  auto bob = open(bob_token);
  subscribe(*bob);
  auto bob_id = http.get("/api/users/me", bearer(bob_token)).json()["id"].get<std::string>();
  auto roles = http.get("/api/servers/" + server_id + "/roles", bearer(alice_token)).json();
  std::string everyone;
  // The overwrite is aimed at the role flagged is_everyone, so it applies to Bob without any role
  // being given to him.
  for (const auto& r : roles)
    if (r["is_everyone"]) everyone = r["id"];
  const std::string overwrite = "/api/channels/" + channel_id + "/permissions/" + everyone;
  // What Bob receives next, directly addressed events aside from channel ones: a marker sent to him
  // alone after each step shows whether anything about the channel came before it.
  auto next_after = [&](const std::string& marker) {
    server->hub().publish({gateway::Audience::Kind::User, std::stoll(bob_id)}, marker, {});
    std::vector<std::string> seen;
    for (;;) {
      auto f = bob->read_past_presence();
      // A failed read returns what was seen so far, so a marker that never comes shows up as a
      // wrong list and not as an endless loop.
      if (!f) return seen;
      seen.push_back((*f)["type"]);
      if (seen.back() == marker) return seen;
    }
  };
  // Goes through the route, so the server itself publishes the CHANNEL_UPDATE whose arrival or
  // absence is checked.
  auto touch_channel = [&](const std::string& topic) {
    auto r = http.request("PATCH", "/api/servers/" + server_id + "/channels/" + channel_id,
                          json{{"topic", topic}}.dump(), bearer(alice_token));
    ASSERT_EQ(r.status, 200) << r.body;
  };

  ASSERT_EQ(
      http.request(
              "PUT", overwrite,
              json{{"target_type", "role"}, {"allow", 0}, {"deny", lw::protocol::perm::VIEW_CHANNEL}}.dump(),
              bearer(alice_token))
          .status,
      200);
  touch_channel("caché");
  server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, std::stoll(channel_id)},
                        "MESSAGE_CREATE", {{"channel_id", channel_id}});
  // Bob still hears of the permission change itself. The CHANNEL_UPDATE from the new topic and the
  // MESSAGE_CREATE are held back, though his subscription was made before the overwrite.
  EXPECT_EQ(next_after("MARK_1"), (std::vector<std::string>{"CHANNEL_PERMISSION_UPDATE", "MARK_1"}))
      << "no event of a channel he may no longer view, subscribed or not";
  auto detail = http.get("/api/servers/" + server_id, bearer(bob_token)).json();
  EXPECT_TRUE(detail["channels"].empty());
  // The answer is 404, as for a channel that does not exist.
  EXPECT_EQ(http.get("/api/channels/" + channel_id + "/tags", bearer(bob_token)).status, 404);

  ASSERT_EQ(http.request("DELETE", overwrite, {}, bearer(alice_token)).status, 200);
  touch_channel("visible");
  server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, std::stoll(channel_id)},
                        "MESSAGE_CREATE", {{"channel_id", channel_id}});
  // The list follows the order of the steps: overwrite removed, topic changed, message published.
  // Bob has not subscribed again, so his first subscription outlived the time without access.
  EXPECT_EQ(next_after("MARK_2"), (std::vector<std::string>{"CHANNEL_PERMISSION_UPDATE", "CHANNEL_UPDATE",
                                                            "MESSAGE_CREATE", "MARK_2"}))
      << "the same socket hears of the channel again";
}

TEST_F(GatewaySocketTest, BadFramesAreDroppedWithoutHarm) {
  start();
  auto alice = open(alice_token);
  auto bob = open(bob_token);
  subscribe(*bob);
  alice->send("not json");
  alice->send("[1,2,3]");
  alice->send(R"({"type":"NO_SUCH_THING","channel_id":"1"})");
  alice->send_binary(std::string(10, '\x01'));
  // 71,680 characters that are not JSON: even a frame of this size is dropped without ending the
  // connection.
  alice->send(std::string(70 * 1024, 'x'));
  alice->send(R"({"type":"HEARTBEAT"})");
  // Alice is still connected and served.
  subscribe(*alice);
  // Nothing of that reached Bob: his next frame is the one published now.
  server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, std::stoll(channel_id)}, "AFTER", {});
  auto f = bob->read_past_presence();
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)["type"], "AFTER") << f->dump();
}

TEST_F(GatewaySocketTest, AClientThatStopsReadingIsDroppedAndTheOthersKeepReceiving) {
  net::WsLimits limits;
  // 64 events with a pad of 4,096 bytes come to 262,144 bytes, exactly the byte limit, so both
  // limits are reached at about the same depth.
  limits.max_queue_frames = 64;
  limits.max_queue_bytes = 256 * 1024;
  start(limits);
  auto slow = open(alice_token);
  auto fast = open(bob_token);
  subscribe(*slow);
  subscribe(*fast);

  constexpr int kEvents = 5000;
  std::atomic<int> received{0};
  // Reads on its own thread while the main one publishes. Only BULK frames are counted, so
  // presence news does not disturb the pacing below.
  std::thread reader([&] {
    while (received < kEvents) {
      auto f = fast->read();
      if (!f) break;
      if ((*f)["type"] == "BULK") ++received;
    }
  });
  const std::string payload(4096, 'p');
  auto ch = std::stoll(channel_id);
  // Events come at the pace a reader can follow; the one that does not read falls behind anyway.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kEvents && std::chrono::steady_clock::now() < deadline; ++i) {
    // Keeps the publisher close to the fast reader: with nothing received, events 0 to 32 go out
    // and event 33 waits. That is about half of the 64 frames allowed, so the fast client's own
    // queue does not overflow. The deadline ends the wait if the reader gets stuck.
    while (i - received.load() > 32 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    server->hub().publish({gateway::Audience::Kind::ChannelSubscribers, ch}, "BULK",
                          {{"i", i}, {"pad", payload}});
  }
  if (received < kEvents) fast->set_read_timeout(1);  // a stuck reader gives up instead of hanging
  reader.join();
  EXPECT_EQ(received.load(), kEvents)
      << "the reading client got everything; close code " << fast->close_code();
  // The one that never read was cut off: reading now ends in a close, not in every event.
  slow->set_read_timeout(10);
  // Frames already on their way before the cut can still be read, so the count need not be zero,
  // just below the 5,000 published.
  int frames = 0;
  while (slow->read()) ++frames;
  EXPECT_LT(frames, kEvents);
  EXPECT_TRUE(slow->closed());
}

TEST_F(GatewaySocketTest, AnUpgradeUnderAForeignHostIsRefusedBeforeItsTicketIsSpent) {
  start();
  auto t = ticket(alice_token);
  const std::string port = std::to_string(server->port);
  std::string body;
  // Origin and Host name the same foreign address, so comparing one with the other would find
  // nothing wrong; the host itself has to be one the server answers to.
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + t, "http://rebound.evil.example:" + port, "13",
                           "dGhlIHNhbXBsZSBub25jZQ==", "rebound.evil.example:" + port, &body),
            421);
  EXPECT_NE(body.find("\"error\""), std::string::npos) << body;
  // The same ticket is accepted under localhost, which shows that the refusal above did not spend
  // it.
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + t, "", "13",
                           "dGhlIHNhbXBsZSBub25jZQ==", "localhost:" + port),
            101);
}

TEST_F(GatewaySocketTest, OneAccountHoldsAtMostTheCapOfSockets) {
  net::WsLimits limits;
  limits.max_sockets_per_user = 2;
  start(limits);
  auto first = open(alice_token);
  auto second = open(alice_token);
  std::string body;
  // The ticket is new and valid, so the 429 comes from the two sockets already open.
  EXPECT_EQ(upgrade_status(server->port, "/ws?ticket=" + ticket(alice_token), "", "13",
                           "dGhlIHNhbXBsZSBub25jZQ==", "", &body),
            429);
  EXPECT_NE(nlohmann::json::parse(body, nullptr, false).value("error", "").find("2 au plus"),
            std::string::npos)
      << body;
  // Another account is not held back by it.
  auto bob = open(bob_token);

  // Closing one gives its place back once the server has seen it go.
  EXPECT_FALSE(first->close());
  first.reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The server learns of the closing in its own time, hence the retries. Each try draws a new
  // ticket, since one that was already presented may be spent.
  while (upgrade_status(server->port, "/ws?ticket=" + ticket(alice_token)) != 101) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the closed socket's place never came back";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(GatewaySocketTest, SimultaneousUpgradesStillRespectTheCap) {
  net::WsLimits limits;
  limits.max_sockets_per_user = 3;
  start(limits);
  constexpr int kAttempts = 12;
  std::vector<std::string> tickets;
  // Drawn beforehand on this thread, so that the threads compete over the upgrade alone and do not
  // share the HTTP client.
  for (int i = 0; i < kAttempts; ++i) tickets.push_back(ticket(alice_token));
  // Sized in advance so that each thread writes to its own slot and no lock is needed. The clients
  // stay here until the count is done, so an admitted socket does not close early and make room
  // for a fourth.
  std::vector<std::unique_ptr<WsClient>> clients(kAttempts);
  std::vector<int> results(kAttempts, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i)
    threads.emplace_back([&, i] {
      clients[static_cast<std::size_t>(i)] = std::make_unique<WsClient>();
      results[static_cast<std::size_t>(i)] = clients[static_cast<std::size_t>(i)]->connect(
          server->port, "/ws?ticket=" + tickets[static_cast<std::size_t>(i)]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(results.begin(), results.end(), 101), 3);
}

// Gateway sockets are connections of their address like any other: they count against its cap.
TEST_F(GatewaySocketTest, SocketsCountAgainstTheirAddresssConnectionCap) {
  // Two sockets and two held connections fill the cap of 4, and a fifth connection must be
  // refused.
  start({}, [](api::Config& c) { c.max_connections_per_address = 4; });
  auto alice = open(alice_token);
  auto bob = open(bob_token);
  const std::string request =
      "GET /api/users/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port) + "\r\n\r\n";
  // Gives back a connection the server has accepted, or null. The request carries no token, so 401
  // means it got past the cap and was handled by the route; with any other outcome the connection
  // is closed on return.
  auto take = [&]() -> std::unique_ptr<RawConnection> {
    auto c = std::make_unique<RawConnection>(server->port);
    if (!c->send(request) || c->read_answer() != 401) return nullptr;
    return c;
  };
  // Two more fit beside the sockets, once the requests that set them up have let go of theirs.
  std::vector<std::unique_ptr<RawConnection>> held;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (held.size() < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    if (auto c = take())
      held.push_back(std::move(c));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  RawConnection extra(server->port);
  // Nothing has been sent on this connection: the server answers 503 on its own because of the
  // cap.
  EXPECT_EQ(extra.read_answer(), 503) << "the sockets were not counted";

  // A socket that closes hands its place back.
  EXPECT_FALSE(alice->close());
  alice.reset();
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Bob's socket and the two held connections still take three places, so success means that
  // Alice's is free again. The connection take() returns is dropped at once.
  while (!take()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the socket's place never came back";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace
