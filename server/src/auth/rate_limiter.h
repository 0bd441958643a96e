#pragma once
// Counts events per key in a sliding window; used to slow down password and code guessing.
// The windows live in the cluster's state, so switching servers does not dodge a limit.
#include <cstdint>
#include <memory>
#include <string>

#include "util/cluster_state.h"
#include "util/time.h"

namespace lw::auth {

class RateLimiter {
 public:
  // Keys are kept in `state` under "<name>:<key>".
  RateLimiter(const Clock& clock, ClusterState& state, std::string name, int max_events,
              std::int64_t window_ms)
      : m_clock(clock),
        m_state(state),
        m_name(std::move(name) + ':'),
        m_max(max_events),
        m_window(window_ms) {}
  // With a state of its own, for one server.
  RateLimiter(const Clock& clock, int max_events, std::int64_t window_ms)
      : m_own(std::make_unique<LocalClusterState>()),
        m_clock(clock),
        m_state(*m_own),
        m_name(":"),
        m_max(max_events),
        m_window(window_ms) {}

  // Seconds to wait before the next attempt is allowed; 0 when allowed now.
  int retry_after(const std::string& key);
  void record(const std::string& key);
  void clear(const std::string& key);

 private:
  std::unique_ptr<LocalClusterState> m_own;
  const Clock& m_clock;
  ClusterState& m_state;
  const std::string m_name;
  int m_max;
  std::int64_t m_window;
};

}  // namespace lw::auth
