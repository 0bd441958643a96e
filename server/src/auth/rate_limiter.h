#pragma once
// Counts events per key in a sliding window; used to slow down password and code guessing.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "util/time.h"

namespace lw::auth {

class RateLimiter {
 public:
  RateLimiter(const Clock& clock, int max_events, std::int64_t window_ms)
      : m_clock(clock), m_max(max_events), m_window(window_ms) {}

  // Seconds to wait before the next attempt is allowed; 0 when allowed now.
  int retry_after(const std::string& key);
  void record(const std::string& key);
  void clear(const std::string& key);

 private:
  void prune(std::deque<std::int64_t>& q, std::int64_t now) const;

  const Clock& m_clock;
  int m_max;
  std::int64_t m_window;
  std::mutex m_mutex;
  std::unordered_map<std::string, std::deque<std::int64_t>> m_events;
  std::int64_t m_last_sweep = 0;
};

}  // namespace lw::auth
