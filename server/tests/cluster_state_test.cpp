// The short-lived shared state's contract, the same in memory and in Redis (LW_TEST_SHARED=redis).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cluster/redis_state.h"
#include "support/test_cluster.h"
#include "util/time.h"

namespace lw {
namespace {

using test::eventually;
using test::open_test_state;

TEST(ClusterState, ValuesCanBeReadUntilTheyExpireAndTakenOnce) {
  SystemClock clock;
  auto state = open_test_state();
  auto now = clock.now_ms();
  state->put("k", std::string("a\0b\n", 4), now, 60'000);
  EXPECT_EQ(state->get("k", now), std::string("a\0b\n", 4)) << "binary values survive";
  EXPECT_EQ(state->get("k", now), std::string("a\0b\n", 4)) << "get leaves it";
  EXPECT_EQ(state->take("k", now), std::string("a\0b\n", 4));
  EXPECT_FALSE(state->take("k", now)) << "taken once";
  EXPECT_FALSE(state->get("missing", now));

  state->put("gone", "x", now, 60'000);
  state->erase("gone");
  EXPECT_FALSE(state->get("gone", now));

  state->put("short", "x", clock.now_ms(), 50);
  EXPECT_TRUE(eventually([&] { return !state->get("short", clock.now_ms()); }));
}

TEST(ClusterState, OfManyTakersOneGetsTheValue) {
  SystemClock clock;
  auto state = open_test_state();
  for (int round = 0; round < 5; ++round) {
    state->put("ticket", "t", clock.now_ms(), 60'000);
    std::atomic<int> got{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 8; ++i)
      takers.emplace_back([&] {
        if (state->take("ticket", clock.now_ms())) ++got;
      });
    for (auto& t : takers) t.join();
    EXPECT_EQ(got.load(), 1) << "round " << round;
  }
}

TEST(ClusterState, WindowsKeepTheEventsOfTheirLastSpan) {
  auto state = open_test_state();
  const std::int64_t t0 = 1'000'000, w = 100;
  struct Step {
    const char* what;
    std::int64_t at;
    bool add;
    int count;
    std::int64_t oldest;
  };
  const Step steps[] = {
      {"empty", t0, false, 0, 0},
      {"first", t0, true, 1, t0},
      {"same millisecond", t0, true, 2, t0},
      {"later", t0 + 50, true, 3, t0},
      {"just inside", t0 + 99, false, 3, t0},
      {"the first two leave", t0 + 100, false, 1, t0 + 50},
      {"all gone", t0 + 150, false, 0, 0},
  };
  for (const auto& s : steps) {
    auto got = s.add ? state->add_event("k", s.at, w) : state->events("k", s.at, w);
    EXPECT_EQ(got.count, s.count) << s.what;
    if (s.count) {
      EXPECT_EQ(got.oldest_ms, s.oldest) << s.what;
    }
  }
  state->add_event("k", t0 + 200, w);
  state->add_event("other", t0 + 200, w);
  state->clear_events("k");
  EXPECT_EQ(state->events("k", t0 + 200, w).count, 0);
  EXPECT_EQ(state->events("other", t0 + 200, w).count, 1) << "keys are apart";
}

TEST(ClusterState, ALeaseIsHeldByOneServerAtATimeAndPassesOnWhenItLapses) {
  if (!test::testing_redis()) GTEST_SKIP() << "one server alone always holds its leases";
  auto prefix = test::fresh_redis_prefix();
  cluster::RedisClusterState a(test::test_redis_pool(), prefix, "node-a"),
      b(test::test_redis_pool(), prefix, "node-b");
  SystemClock clock;
  ASSERT_TRUE(a.hold_lease("tasks", clock.now_ms(), 60'000));
  EXPECT_FALSE(b.hold_lease("tasks", clock.now_ms(), 60'000));
  EXPECT_TRUE(a.hold_lease("tasks", clock.now_ms(), 100)) << "the holder renews it, here for 100 ms";
  EXPECT_TRUE(b.hold_lease("other", clock.now_ms(), 60'000)) << "leases are apart";
  EXPECT_TRUE(eventually([&] { return b.hold_lease("tasks", clock.now_ms(), 60'000); }));
  EXPECT_FALSE(a.hold_lease("tasks", clock.now_ms(), 60'000));
}

}  // namespace
}  // namespace lw
