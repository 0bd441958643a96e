// Two servers of a cluster in one process, joined through the throw-away Redis: events cross,
// presence is the union of both, a server that stops beating has its users dropped, and the
// short-lived state (tickets, refresh grace) is read alike by both.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "api/services.h"
#include "auth/tokens.h"
#include "cluster/redis_bus.h"
#include "cluster/redis_state.h"
#include "gateway/gateway_hub.h"
#include "gateway/tickets.h"
#include "support/test_cluster.h"

namespace lw {
namespace {

using gateway::Audience;
using test::eventually;

// Frames arrive on the bus's thread.
struct Peer : gateway::Peer {
  mutable std::mutex mutex;
  std::vector<nlohmann::json> frames;
  bool closed = false;
  Queued enqueue(const gateway::Frame& f) override {
    std::lock_guard lock(mutex);
    frames.push_back(nlohmann::json::parse(f->text()));
    return Queued::Pending;
  }
  void close() override {
    std::lock_guard lock(mutex);
    closed = true;
  }
  std::vector<nlohmann::json> of_type(const std::string& type) const {
    std::lock_guard lock(mutex);
    std::vector<nlohmann::json> out;
    for (const auto& f : frames)
      if (f["type"] == type) out.push_back(f);
    return out;
  }
  bool is_closed() const {
    std::lock_guard lock(mutex);
    return closed;
  }
};

struct Policy : gateway::AccessPolicy {
  std::map<std::int64_t, std::set<std::int64_t>> readers{{10, {1, 2}}};
  std::set<std::int64_t> community{1, 2, 3};
  std::unordered_set<std::int64_t> channel_readers(std::int64_t ch,
                                                   const std::vector<std::int64_t>& c) override {
    std::unordered_set<std::int64_t> out;
    for (auto u : c)
      if (readers[ch].count(u)) out.insert(u);
    return out;
  }
  std::unordered_set<std::int64_t> server_members(std::int64_t, const std::vector<std::int64_t>& c) override {
    std::unordered_set<std::int64_t> out;
    for (auto u : c)
      if (community.count(u)) out.insert(u);
    return out;
  }
  std::vector<std::int64_t> presence_peers(std::int64_t user) override {
    std::vector<std::int64_t> out;
    if (community.count(user))
      for (auto u : community)
        if (u != user) out.push_back(u);
    return out;
  }
  std::string chosen_status(std::int64_t) override { return "online"; }
  std::string username(std::int64_t u) override { return "user" + std::to_string(u); }
};

gateway::Frame plain(std::string_view text) {
  return std::make_shared<gateway::OutFrame>(gateway::OutFrame{std::string(text), 0});
}

struct Node {
  ManualClock clock{1'000'000};
  gateway::GatewayHub hub;
  cluster::RedisBus bus;
  Node(Policy& policy, const std::string& prefix, cluster::BusTiming timing)
      : hub(policy, clock, plain), bus(test::test_redis_pool(), prefix, timing) {
    hub.set_cluster(&bus);
    auto ok = bus.start({.message = [this](std::string_view m) { hub.on_cluster_message(m); },
                         .gone = [this](const std::vector<std::int64_t>& u) { hub.users_gone(u); },
                         .local_users = [this] { return hub.local_users(); }});
    if (!ok) throw std::runtime_error(ok.error());
  }
  std::pair<std::shared_ptr<Peer>, std::uint64_t> connect(std::int64_t user) {
    auto p = std::make_shared<Peer>();
    auto id = hub.attach(p, user, user * 1000);
    return {p, id};
  }
};

struct ClusterTest : ::testing::Test {
  Policy policy;
  std::string prefix = test::fresh_redis_prefix();
  // Long beats: the tests call beat() themselves.
  cluster::BusTiming timing{.heartbeat_ms = 3'600'000, .node_timeout_ms = 20'000};
  std::unique_ptr<Node> a, b;
  void SetUp() override {
    a = std::make_unique<Node>(policy, prefix, timing);
    b = std::make_unique<Node>(policy, prefix, timing);
  }
  void TearDown() override {
    b.reset();
    a.reset();
  }
};

TEST_F(ClusterTest, AnEventPublishedOnOneServerIsDeliveredByEachToItsOwnReaders) {
  auto [p1, id1] = a->connect(1);
  auto [p2, id2] = b->connect(2);
  auto [p3, id3] = b->connect(3);
  a->hub.publish({Audience::Kind::ChannelReaders, 10}, "MESSAGE_CREATE", {{"n", 1}});
  a->hub.publish({Audience::Kind::ChannelReaders, 10}, "MESSAGE_CREATE", {{"n", 2}});
  ASSERT_TRUE(eventually([&] { return p2->of_type("MESSAGE_CREATE").size() == 2; }));
  ASSERT_TRUE(eventually([&] { return p1->of_type("MESSAGE_CREATE").size() == 2; }));
  EXPECT_EQ(p2->of_type("MESSAGE_CREATE")[0]["n"], 1) << "in the order published";
  // A marker sent after: once it is there, anything for user 3 would have been too.
  b->hub.publish({Audience::Kind::User, 3}, "MARK", {});
  ASSERT_TRUE(eventually([&] { return p3->of_type("MARK").size() == 1; }));
  EXPECT_TRUE(p3->of_type("MESSAGE_CREATE").empty()) << "B applied the audience rule";

  a->hub.end_session(2000);
  EXPECT_TRUE(eventually([&] { return p2->is_closed(); })) << "a session ended through A closes on B";
}

TEST_F(ClusterTest, PresenceIsTheUnionAndADeadServersUsersGoOffline) {
  auto [watcher, wid] = b->connect(2);
  auto [on_a, ida] = a->connect(1);
  auto [on_b, idb] = b->connect(1);
  auto statuses = [&] {
    std::vector<std::string> out;
    for (const auto& f : watcher->of_type("PRESENCE_UPDATE"))
      if (f["user_id"] == "1") out.push_back(f["status"]);
    return out;
  };
  ASSERT_TRUE(eventually([&] { return statuses().size() == 1; }));
  EXPECT_EQ(statuses()[0], "online");
  EXPECT_TRUE(a->hub.is_connected(2)) << "A sees who is connected to B";

  b->hub.detach(idb);
  EXPECT_TRUE(b->hub.is_connected(1)) << "still connected to A";

  // A stops beating (stalled or dead): its heartbeat is old, and B's next look reaps it.
  auto& pool = test::test_redis_pool();
  ASSERT_TRUE(pool.command({"ZADD", prefix + "nodes", "1", a->bus.node_id()}));
  b->bus.beat();
  ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
  EXPECT_EQ(statuses()[1], "offline");
  EXPECT_FALSE(b->hub.is_connected(1));

  // A was only stalled: its next beat says again who is connected there.
  a->bus.beat();
  EXPECT_TRUE(b->hub.is_connected(1));
}

TEST_F(ClusterTest, ATicketIssuedByOneServerIsAdmittedOnceByAnother) {
  auto& pool = test::test_redis_pool();
  cluster::RedisClusterState state_a(pool, prefix, "a"), state_b(pool, prefix, "b");
  gateway::TicketBook on_a(state_a), on_b(state_b);
  auto ticket = on_a.issue({7, 70}, 1000);
  auto holder = on_b.redeem(ticket, 1001);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->user_id, 7);
  EXPECT_FALSE(on_a.redeem(ticket, 1002)) << "spent on B";

  auto revoked = on_a.issue({7, 71}, 1000);
  on_b.revoke_session(71, 1001);
  EXPECT_FALSE(on_a.redeem(revoked, 1002)) << "the session ended through B";
}

TEST_F(ClusterTest, TheRefreshGraceIsSharedAndHoldsNoTokenInTheClear) {
  auto& pool = test::test_redis_pool();
  cluster::RedisClusterState state_a(pool, prefix, "a"), state_b(pool, prefix, "b");
  const std::string key(32, 'k');
  api::RefreshGrace on_a(state_a, key), on_b(state_b, key);
  api::TokenPair pair{"access-token-value-123", "refresh-token-value-456"};
  on_a.put("old-hash", pair, 1000, 10'000);
  auto got = on_b.get("old-hash", 1001);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->access_token, pair.access_token);
  EXPECT_EQ(got->refresh_token, pair.refresh_token);

  auto keys = pool.command({"KEYS", prefix + "grace:*"});
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->items.size(), 1u);
  auto raw = pool.command({"GET", keys->items[0].text});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->text.find("access-token"), std::string::npos);
  EXPECT_EQ(raw->text.find("refresh-token"), std::string::npos);

  api::RefreshGrace other_key(state_b, std::string(32, 'x'));
  EXPECT_FALSE(other_key.get("old-hash", 1001)) << "sealed with the servers' key";
}

}  // namespace
}  // namespace lw
