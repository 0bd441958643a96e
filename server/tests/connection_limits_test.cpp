// Connections over real sockets: one client address holds at most so many at once, and a
// connection whose request does not arrive in time is closed, however it trickles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/raw_connection.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

std::string request_to(unsigned short port) {
  return "GET /api/users/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// A connection that has had one answer and is kept alive.
std::unique_ptr<RawConnection> served(unsigned short port) {
  auto c = std::make_unique<RawConnection>(port);
  if (!c->send(request_to(port)) || c->read_answer() != 401) return nullptr;
  return c;
}

TEST(ConnectionLimits, OneAddressHoldsAtMostTheCapAndGetsRoomBackWhenOneCloses) {
  TestServer srv({.configure = [](api::Config& c) { c.max_connections_per_address = 3; }});
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(served(srv.port));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
  // The fourth is turned away at once, with an answer that says why.
  RawConnection extra(srv.port);
  EXPECT_EQ(extra.read_answer(), 503);
  EXPECT_NE(extra.last_answer().find("Trop de connexions"), std::string::npos) << extra.last_answer();
  EXPECT_TRUE(extra.wait_closed());
  // The ones held are still served.
  ASSERT_TRUE(held[0]->send(request_to(srv.port)));
  EXPECT_EQ(held[0]->read_answer(), 401);

  // Once one closes, its room comes back (as soon as the server has seen it go).
  held.pop_back();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::unique_ptr<RawConnection> again;
  while (!(again = served(srv.port))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the closed connection's room never came back";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(ConnectionLimits, SlowIdleAndSilentConnectionsAreClosed) {
  TestServer srv({.configure = [](api::Config& c) {
    c.header_timeout_ms = 500;
    c.body_timeout_ms = 500;
  }});
  const std::string host = "Host: 127.0.0.1:" + std::to_string(srv.port) + "\r\n";

  RawConnection silent(srv.port);
  EXPECT_TRUE(silent.wait_closed()) << "a connection that never sends was kept";

  RawConnection idle(srv.port);
  ASSERT_TRUE(idle.send(request_to(srv.port)));
  EXPECT_EQ(idle.read_answer(), 401);
  EXPECT_TRUE(idle.wait_closed()) << "an idle kept-alive connection was kept";

  RawConnection slow_body(srv.port);
  ASSERT_TRUE(slow_body.send("POST /api/auth/login HTTP/1.1\r\n" + host +
                             "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{"));
  EXPECT_TRUE(slow_body.wait_closed()) << "a body that never ends was waited for";

  // A header sent a line at a time, each well within the time limit, never completing.
  RawConnection trickle(srv.port);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    if (!trickle.send("GET /api/users/me HTTP/1.1\r\n" + host)) return;
    for (int i = 0; !stop && i < 3000; ++i) {
      if (!trickle.send("X-Slow-" + std::to_string(i) + ": a\r\n")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_TRUE(trickle.wait_closed()) << "a trickled header kept the connection open";
  stop = true;
  sender.join();

  // The server itself carries on.
  EXPECT_EQ(srv.client().get("/api/users/me").status, 401);
}

}  // namespace
}  // namespace lw::test
