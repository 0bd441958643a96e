#include "auth/login_throttle.h"

#include <algorithm>

namespace lw::auth {

namespace {
int whole_seconds(std::int64_t ms) { return static_cast<int>((ms + 999) / 1000); }
}  // namespace

std::string LoginThrottle::pair_key(const std::string& account, const std::string& address) {
  // A newline appears in neither an e-mail address that passed parsing nor an IP address.
  return account + '\n' + address;
}

void LoginThrottle::prune(std::deque<std::int64_t>& q, std::int64_t now) const {
  while (!q.empty() && q.front() <= now - m_rules.window_ms) q.pop_front();
}

void LoginThrottle::sweep_locked(std::int64_t now) {
  // Idle entries are dropped now and then, so the tables do not keep every address ever seen.
  if (now - m_last_sweep <= m_rules.window_ms) return;
  m_last_sweep = now;
  for (auto it = m_accounts.begin(); it != m_accounts.end();) {
    prune(it->second, now);
    it = it->second.empty() ? m_accounts.erase(it) : std::next(it);
  }
  for (auto it = m_pairs.begin(); it != m_pairs.end();) {
    prune(it->second.failures, now);
    bool idle = it->second.failures.empty() && it->second.not_before <= now;
    it = idle ? m_pairs.erase(it) : std::next(it);
  }
}

int LoginThrottle::retry_after(const std::string& account, const std::string& address) {
  std::lock_guard lock(m_mutex);
  auto it = m_pairs.find(pair_key(account, address));
  if (it == m_pairs.end()) return 0;
  auto now = m_clock.now_ms();
  auto& pair = it->second;
  prune(pair.failures, now);
  std::int64_t wait = std::max<std::int64_t>(0, pair.not_before - now);
  if (static_cast<int>(pair.failures.size()) >= m_rules.address_failures)
    wait = std::max(wait, pair.failures.front() + m_rules.window_ms - now);
  return whole_seconds(wait);
}

void LoginThrottle::record_failure(const std::string& account, const std::string& address) {
  std::lock_guard lock(m_mutex);
  auto now = m_clock.now_ms();
  sweep_locked(now);
  auto& failures = m_accounts[account];
  prune(failures, now);
  failures.push_back(now);
  auto& pair = m_pairs[pair_key(account, address)];
  prune(pair.failures, now);
  pair.failures.push_back(now);

  auto beyond = static_cast<std::int64_t>(failures.size()) - m_rules.account_failures;
  if (beyond <= 0) return;
  // 1, 2, 4 … times the first wait; the shift is bounded before it could overflow.
  auto wait = m_rules.first_wait_ms << std::min<std::int64_t>(beyond - 1, 20);
  pair.not_before = now + std::min(wait, m_rules.max_wait_ms);
}

void LoginThrottle::record_success(const std::string& account, const std::string& address) {
  std::lock_guard lock(m_mutex);
  m_pairs.erase(pair_key(account, address));
}

}  // namespace lw::auth
