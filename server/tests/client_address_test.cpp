// Which address a request counts as coming from, behind proxies trusted or not.
#include <gtest/gtest.h>

#include "api/client_address.h"
#include "cluster/redis_client.h"

namespace lw {
namespace {

TEST(ClientAddress, OnlyATrustedProxyNamesTheClient) {
  const std::vector<std::string> trusted{"10.0.0.2", "10.0.0.3", "::1"};
  struct Case {
    const char* what;
    std::string peer;
    std::optional<std::string_view> xff;
    std::string expected;
  };
  const Case cases[] = {
      {"no proxy", "203.0.113.9", std::nullopt, "203.0.113.9"},
      {"an untrusted peer's header is ignored", "203.0.113.9", "198.51.100.1", "203.0.113.9"},
      {"the trusted proxy names the client", "10.0.0.2", "198.51.100.1", "198.51.100.1"},
      {"what the client wrote before is not believed", "10.0.0.2", "1.2.3.4, 198.51.100.1", "198.51.100.1"},
      {"past a chain of our own proxies", "10.0.0.2", "198.51.100.1, 10.0.0.3", "198.51.100.1"},
      {"spaces and IPv6", "::1", " 2001:db8:0:0::7 ", "2001:db8::7"},
      {"unreadable entry: the proxy", "10.0.0.2", "1.2.3.4, not-an-ip", "10.0.0.2"},
      {"empty header: the proxy", "10.0.0.2", "", "10.0.0.2"},
      {"only our proxies: the first of them", "10.0.0.2", "10.0.0.3", "10.0.0.3"},
      {"a port is not an address", "10.0.0.2", "198.51.100.1:443", "10.0.0.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::client_address(c.peer, c.xff, trusted), c.expected) << c.what;
}

TEST(RedisUrl, FormsAndRefusals) {
  struct Case {
    const char* url;
    bool ok;
    std::string host, socket, user, password;
    int port, db;
  };
  const Case cases[] = {
      {"redis://cache.internal", true, "cache.internal", "", "", "", 6379, 0},
      {"redis://cache.internal:6380/3", true, "cache.internal", "", "", "", 6380, 3},
      {"redis://:p%40ss@10.0.0.5/1", true, "10.0.0.5", "", "", "p@ss", 6379, 1},
      {"redis://lw:secret@cache:7000", true, "cache", "", "lw", "secret", 7000, 0},
      {"redis://[::1]:6390", true, "::1", "", "", "", 6390, 0},
      {"unix:///run/redis/redis.sock", true, "", "/run/redis/redis.sock", "", "", 6379, 0},
      {"unix:///run/redis.sock?db=2", true, "", "/run/redis.sock", "", "", 6379, 2},
      {"redis://", false},
      {"redis://cache:0", false},
      {"redis://cache:x", false},
      {"redis://cache/db", false},
      {"unix://relative.sock", false},
      {"http://cache", false},
  };
  for (const auto& c : cases) {
    auto a = cluster::parse_redis_url(c.url);
    ASSERT_EQ(a.ok(), c.ok) << c.url;
    if (!c.ok) {
      // (the bare scheme is in the usage it quotes)
      if (std::string_view(c.url) != "redis://") {
        EXPECT_EQ(a.error().find(c.url), std::string::npos) << "never repeats the address";
      }
      continue;
    }
    EXPECT_EQ(a->host, c.host) << c.url;
    EXPECT_EQ(a->socket, c.socket) << c.url;
    EXPECT_EQ(a->user, c.user) << c.url;
    EXPECT_EQ(a->password, c.password) << c.url;
    EXPECT_EQ(a->port, c.port) << c.url;
    EXPECT_EQ(a->db, c.db) << c.url;
  }
}

}  // namespace
}  // namespace lw
