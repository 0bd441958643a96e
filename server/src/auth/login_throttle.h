#pragma once
// Remembers failed sign-ins so that guessing is slowed down without letting a stranger lock the
// owner out: an address that keeps failing on an account is refused for a while, and once an
// account is under attack from anywhere, every address that fails on it must wait before its
// next try. An address that has not failed on the account is always heard. What it remembers is
// in the cluster's state, so every server applies the same counts.
#include <cstdint>
#include <memory>
#include <string>

#include "util/cluster_state.h"
#include "util/time.h"

namespace lw::auth {

struct LoginThrottleRules {
  int address_failures = 10;  // per (account, address) in the window: then refused
  int account_failures = 10;  // per account, from any address: then failing addresses wait
  std::int64_t window_ms = 15 * 60 * 1000;
  std::int64_t first_wait_ms = 1000;  // doubles with each further failure on the account
  std::int64_t max_wait_ms = 5000;
};

class LoginThrottle {
 public:
  LoginThrottle(const Clock& clock, ClusterState& state, LoginThrottleRules rules)
      : m_clock(clock), m_state(state), m_rules(rules) {}
  // With a state of its own, for one server.
  LoginThrottle(const Clock& clock, LoginThrottleRules rules)
      : m_own(std::make_unique<LocalClusterState>()), m_clock(clock), m_state(*m_own), m_rules(rules) {}

  // Seconds before `address` may try `account` again; 0 when it may try now. Nothing sleeps:
  // the caller answers 429 and checks no password.
  int retry_after(const std::string& account, const std::string& address);
  void record_failure(const std::string& account, const std::string& address);
  // Forgets this address's failures on the account; the account's own count stays, since an
  // attack from elsewhere may still be going on.
  void record_success(const std::string& account, const std::string& address);

 private:
  static std::string pair_key(const std::string& account, const std::string& address);

  std::unique_ptr<LocalClusterState> m_own;
  const Clock& m_clock;
  ClusterState& m_state;
  const LoginThrottleRules m_rules;
};

}  // namespace lw::auth
