/*
 * Turns a key's window into a wait that lasts until its oldest event drops out, rounded up to
 * whole seconds. Asking records nothing; callers do that through record().
 */
#include "auth/rate_limiter.h"

namespace lw::auth {

int RateLimiter::retry_after(const std::string& key) {
  auto now = m_clock.now_ms();
  auto w = m_state.events(m_name + key, now, m_window);
  if (w.count < m_max) return 0;
  auto wait_ms = w.oldest_ms + m_window - now;
  return static_cast<int>((wait_ms + 999) / 1000);
}

void RateLimiter::record(const std::string& key) {
  m_state.add_event(m_name + key, m_clock.now_ms(), m_window);
}

void RateLimiter::clear(const std::string& key) { m_state.clear_events(m_name + key); }

}  // namespace lw::auth
