/*
 * Derives sign-in waits from two sliding counts in the cluster's state, one per account and
 * address pair and one per account. record_failure() adds to both and, once the account is over
 * its limit, stores a deadline for the pair. retry_after() reads the pair's entries alone, so the
 * account's count never delays an address without failures of its own.
 */
#include "auth/login_throttle.h"

#include <algorithm>
#include <charconv>

namespace lw::auth {

namespace {

// Rounds up, as 0 means "try now": 1 ms gives 1, 1000 gives 1, 1001 gives 2.
int whole_seconds(std::int64_t ms) { return static_cast<int>((ms + 999) / 1000); }

// Missing or non-numeric text gives 0, a deadline long past, hence no wait.
std::int64_t as_ms(const std::optional<std::string>& text) {
  std::int64_t v = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), v);
  return v;
}

}  // namespace

std::string LoginThrottle::pair_key(const std::string& account, const std::string& address) {
  // A newline appears in neither an e-mail address that passed parsing nor an IP address.
  return account + '\n' + address;
}

int LoginThrottle::retry_after(const std::string& account, const std::string& address) {
  auto now = m_clock.now_ms();
  const auto key = pair_key(account, address);
  std::int64_t wait = std::max<std::int64_t>(0, as_ms(m_state.get("login-wait:" + key, now)) - now);
  auto failures = m_state.events("login-pair:" + key, now, m_rules.window_ms);
  if (failures.count >= m_rules.address_failures)
    wait = std::max(wait, failures.oldest_ms + m_rules.window_ms - now);
  return whole_seconds(wait);
}

void LoginThrottle::record_failure(const std::string& account, const std::string& address) {
  auto now = m_clock.now_ms();
  const auto key = pair_key(account, address);
  m_state.add_event("login-pair:" + key, now, m_rules.window_ms);
  auto failures = m_state.add_event("login-account:" + account, now, m_rules.window_ms);

  // With the default rules a count of 11 waits 1000 ms, 12 waits 2000, 13 waits 4000, and 14 would
  // wait 8000 but is cut to 5000.
  auto beyond = static_cast<std::int64_t>(failures.count) - m_rules.account_failures;
  if (beyond <= 0) return;
  // 1, 2, 4 … times the first wait; the shift is bounded before it could overflow.
  auto wait = std::min(m_rules.first_wait_ms << std::min<std::int64_t>(beyond - 1, 20), m_rules.max_wait_ms);
  m_state.put("login-wait:" + key, std::to_string(now + wait), now, wait);
}

void LoginThrottle::record_success(const std::string& account, const std::string& address) {
  const auto key = pair_key(account, address);
  m_state.clear_events("login-pair:" + key);
  m_state.erase("login-wait:" + key);
}

}  // namespace lw::auth
