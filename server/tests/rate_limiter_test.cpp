/*
 * Checks the sliding-window limiter and the sign-in throttle by recording events at chosen moments
 * and comparing the wait, in whole seconds, that each reports. Time comes from a manual clock that
 * moves only when a test advances it, so waits can be compared exactly. The counts live in a
 * shared state object handed to each limiter, which lets two limiters with the same name act as
 * two servers. Asking for the wait does not count as an event; only recording does, and callers
 * are expected to ask first and record afterwards.
 */
#include <gtest/gtest.h>

#include "auth/login_throttle.h"
#include "auth/rate_limiter.h"
#include "support/test_cluster.h"

// The limits hold wherever their windows are kept: in memory, or in Redis for a cluster.
namespace lw::auth {
namespace {

using lw::test::open_test_state;

// Three events in 60 s are allowed. They fall at 0, 10 and 20 s, and after the loop the clock
// stands at 30 s.
TEST(RateLimiter, BlocksAfterLimitUntilOldestLeavesWindow) {
  ManualClock clock(1'000'000);
  auto state = open_test_state();
  RateLimiter limiter(clock, *state, "t", 3, 60'000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(limiter.retry_after("k"), 0);
    limiter.record("k");
    clock.advance_ms(10'000);
  }
  // Oldest event at t0; now t0+30 s: 30 s to wait.
  EXPECT_EQ(limiter.retry_after("k"), 30);
  EXPECT_EQ(limiter.retry_after("other"), 0);
  clock.advance_ms(29'500);
  // At 59.5 s half a second remains and is reported as 1: waits are rounded up, so a caller who
  // obeys them is never early.
  EXPECT_EQ(limiter.retry_after("k"), 1);
  clock.advance_ms(500);
  // At exactly 60 s the oldest event no longer counts, which leaves two and frees a place.
  EXPECT_EQ(limiter.retry_after("k"), 0);
}

TEST(RateLimiter, ClearForgetsKey) {
  ManualClock clock(0);
  auto state = open_test_state();
  RateLimiter limiter(clock, *state, "t", 1, 60'000);
  limiter.record("k");
  EXPECT_GT(limiter.retry_after("k"), 0);
  limiter.clear("k");
  // The clock has not moved since the event, so only clear() can explain the zero.
  EXPECT_EQ(limiter.retry_after("k"), 0);
}

TEST(RateLimiter, ServersSharingTheStateCountTogether) {
  ManualClock clock(1'000'000);
  auto state = open_test_state();
  // Same name and same state: one event recorded through each adds up to the limit of 2 for both.
  RateLimiter on_a(clock, *state, "ip", 2, 60'000), on_b(clock, *state, "ip", 2, 60'000);
  on_a.record("10.0.0.1");
  on_b.record("10.0.0.1");
  EXPECT_EQ(on_a.retry_after("10.0.0.1"), 60) << "switching servers does not dodge the limit";
  EXPECT_EQ(on_b.retry_after("10.0.0.1"), 60);
  RateLimiter previews(clock, *state, "previews", 2, 60'000);
  EXPECT_EQ(previews.retry_after("10.0.0.1"), 0) << "each limit counts under its own name";
}

constexpr std::int64_t k_minute = 60'000;

// The account limit is set to 100 to keep it out of play, so the refusals come from the limit on
// the pair of account and address.
TEST(LoginThrottle, AnAddressThatKeepsFailingIsRefusedOnThatAccountOnly) {
  ManualClock clock(1'000'000);
  auto state = open_test_state();
  LoginThrottle t(clock, *state,
                  {.address_failures = 3, .account_failures = 100, .window_ms = 15 * k_minute});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.1"), 0) << i;
    t.record_failure("anna@x.fr", "10.0.0.1");
    clock.advance_ms(k_minute);
  }
  // The first failure leaves the window 15 min after it was made; 3 min have passed.
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.1"), 12 * 60);
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.2"), 0) << "the owner elsewhere is not locked out";
  EXPECT_EQ(t.retry_after("marc@x.fr", "10.0.0.1"), 0) << "another account from that address";
  // The first failure is now exactly 15 min old and leaves the window; the two that remain are
  // below the limit of 3.
  clock.advance_ms(12 * k_minute);
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.1"), 0);
}

// Here the address limit is the one set out of reach, so the waits come from the account's count
// alone.
TEST(LoginThrottle, FailuresBeyondTheAccountLimitMakeTheFailingAddressWaitLongerEachTime) {
  ManualClock clock(1'000'000);
  auto state = open_test_state();
  LoginThrottle t(clock, *state,
                  {.address_failures = 100,
                   .account_failures = 3,
                   .window_ms = 15 * k_minute,
                   .first_wait_ms = 1000,
                   .max_wait_ms = 5000});
  // Up to the account's limit, from three addresses: nobody waits.
  for (auto addr : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) t.record_failure("anna@x.fr", addr);
  for (auto addr : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) EXPECT_EQ(t.retry_after("anna@x.fr", addr), 0);

  // Each further failure: 1, 2, 4 s, then capped at 5 s.
  for (int expected : {1, 2, 4, 5, 5}) {
    // The clock was moved by exactly the previous wait, so the address may try again at that very
    // moment.
    ASSERT_EQ(t.retry_after("anna@x.fr", "10.0.0.9"), 0);
    t.record_failure("anna@x.fr", "10.0.0.9");
    EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.9"), expected);
    EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.1"), 0) << "only the address that failed waits";
    EXPECT_EQ(t.retry_after("anna@x.fr", "192.168.1.20"), 0) << "an address that never failed";
    EXPECT_EQ(t.retry_after("marc@x.fr", "10.0.0.9"), 0) << "other accounts are not slowed";
    clock.advance_ms(expected * 1000LL);
  }
}

TEST(LoginThrottle, SuccessClearsTheAddressButNotTheAttackOnTheAccount) {
  ManualClock clock(0);
  auto state = open_test_state();
  LoginThrottle t(clock, *state, {.address_failures = 2, .account_failures = 2, .window_ms = 15 * k_minute});
  t.record_failure("anna@x.fr", "10.0.0.1");
  t.record_failure("anna@x.fr", "10.0.0.2");
  t.record_failure("anna@x.fr", "10.0.0.2");
  EXPECT_GT(t.retry_after("anna@x.fr", "10.0.0.2"), 0);
  t.record_success("anna@x.fr", "10.0.0.2");
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.2"), 0);
  // The account's failures still count: the next failure anywhere costs a wait.
  t.record_failure("anna@x.fr", "10.0.0.3");
  EXPECT_GT(t.retry_after("anna@x.fr", "10.0.0.3"), 0);
}

TEST(LoginThrottle, OldFailuresLeaveTheWindow) {
  ManualClock clock(0);
  auto state = open_test_state();
  LoginThrottle t(clock, *state, {.address_failures = 2, .account_failures = 2, .window_ms = 15 * k_minute});
  t.record_failure("anna@x.fr", "10.0.0.1");
  t.record_failure("anna@x.fr", "10.0.0.1");
  // Exactly the window's length: failures of that age no longer count.
  clock.advance_ms(15 * k_minute);
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.1"), 0);
  // Two failures long ago no longer put the account over its limit.
  t.record_failure("anna@x.fr", "10.0.0.2");
  // The account's count is now 1. Had the two old failures stayed, it would be 3, over the limit
  // of 2, and this address would have to wait.
  EXPECT_EQ(t.retry_after("anna@x.fr", "10.0.0.2"), 0);
}

}  // namespace
}  // namespace lw::auth
