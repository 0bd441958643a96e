#include "auth/rate_limiter.h"

namespace lw::auth {

void RateLimiter::prune(std::deque<std::int64_t>& q, std::int64_t now) const {
  while (!q.empty() && q.front() <= now - m_window) q.pop_front();
}

int RateLimiter::retry_after(const std::string& key) {
  std::lock_guard lock(m_mutex);
  auto it = m_events.find(key);
  if (it == m_events.end()) return 0;
  auto now = m_clock.now_ms();
  prune(it->second, now);
  if (static_cast<int>(it->second.size()) < m_max) return 0;
  auto wait_ms = it->second.front() + m_window - now;
  return static_cast<int>((wait_ms + 999) / 1000);
}

void RateLimiter::record(const std::string& key) {
  std::lock_guard lock(m_mutex);
  auto now = m_clock.now_ms();
  // Forget idle keys now and then so the table does not grow with every address ever seen.
  if (now - m_last_sweep > m_window) {
    for (auto it = m_events.begin(); it != m_events.end();) {
      prune(it->second, now);
      it = it->second.empty() ? m_events.erase(it) : std::next(it);
    }
    m_last_sweep = now;
  }
  auto& q = m_events[key];
  prune(q, now);
  q.push_back(now);
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(m_mutex);
  m_events.erase(key);
}

}  // namespace lw::auth
