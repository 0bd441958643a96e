#include <gtest/gtest.h>

#include "auth/rate_limiter.h"

namespace lw::auth {
namespace {

TEST(RateLimiter, BlocksAfterLimitUntilOldestLeavesWindow) {
  ManualClock clock(1'000'000);
  RateLimiter limiter(clock, 3, 60'000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(limiter.retry_after("k"), 0);
    limiter.record("k");
    clock.advance_ms(10'000);
  }
  // Oldest event at t0; now t0+30 s: 30 s to wait.
  EXPECT_EQ(limiter.retry_after("k"), 30);
  EXPECT_EQ(limiter.retry_after("other"), 0);
  clock.advance_ms(29'500);
  EXPECT_EQ(limiter.retry_after("k"), 1);
  clock.advance_ms(500);
  EXPECT_EQ(limiter.retry_after("k"), 0);
}

TEST(RateLimiter, ClearForgetsKey) {
  ManualClock clock(0);
  RateLimiter limiter(clock, 1, 60'000);
  limiter.record("k");
  EXPECT_GT(limiter.retry_after("k"), 0);
  limiter.clear("k");
  EXPECT_EQ(limiter.retry_after("k"), 0);
}

}  // namespace
}  // namespace lw::auth
