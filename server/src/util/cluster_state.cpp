/*
 * Keeps keyed values with a deadline and keyed lists of event times in two hash maps, behind one
 * mutex that the public methods defined here hold for their whole run. Time comes in with the
 * calls, and the readers check deadlines themselves, so a result does not depend on whether the
 * periodic sweep has run. Only put and add_event trigger that sweep, since only they can make the
 * maps grow.
 */
#include "util/cluster_state.h"

#include <algorithm>

namespace lw {

namespace {
constexpr std::int64_t k_sweep_every_ms = 60 * 1000;
}

// The caller must already hold m_mutex, which is not recursive. A full pass over both maps costs
// time in proportion to their size, hence at most one a minute.
void LocalClusterState::sweep_locked(std::int64_t now_ms) {
  if (now_ms < m_next_sweep_ms) return;
  m_next_sweep_ms = now_ms + k_sweep_every_ms;
  for (auto it = m_values.begin(); it != m_values.end();)
    it = it->second.until_ms < now_ms ? m_values.erase(it) : std::next(it);
  for (auto it = m_events.begin(); it != m_events.end();) {
    // Uses the window length stored by the key's last call, as the sweep has no window of its own.
    prune(it->second, now_ms);
    it = it->second.times.empty() ? m_events.erase(it) : std::next(it);
  }
}

void LocalClusterState::put(const std::string& key, const std::string& value, std::int64_t now_ms,
                            std::int64_t ttl_ms) {
  std::lock_guard lock(m_mutex);
  sweep_locked(now_ms);
  m_values[key] = Value{value, now_ms + ttl_ms};
}

std::optional<std::string> LocalClusterState::get(const std::string& key, std::int64_t now_ms) {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  // The deadline itself still counts: put at 1000 with a ttl of 500 is readable at 1500 and gone
  // at 1501.
  if (it == m_values.end() || it->second.until_ms < now_ms) return std::nullopt;
  return it->second.text;
}

std::optional<std::string> LocalClusterState::take(const std::string& key, std::int64_t now_ms) {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  // The value is moved out before the erase, which destroys the map's entry. An expired value is
  // removed too, but not returned.
  Value v = std::move(it->second);
  m_values.erase(it);
  if (v.until_ms < now_ms) return std::nullopt;
  return std::move(v.text);
}

void LocalClusterState::erase(const std::string& key) {
  std::lock_guard lock(m_mutex);
  m_values.erase(key);
}

void LocalClusterState::prune(Events& e, std::int64_t now_ms) {
  // Times are oldest first, so the expired ones form a prefix. With now 5000 and a window of 1000,
  // an event at 4000 goes and one at 4001 stays.
  auto first_kept =
      std::find_if(e.times.begin(), e.times.end(), [&](std::int64_t t) { return t > now_ms - e.window_ms; });
  e.times.erase(e.times.begin(), first_kept);
}

ClusterState::Window LocalClusterState::events(const std::string& key, std::int64_t now_ms,
                                               std::int64_t window_ms) {
  std::lock_guard lock(m_mutex);
  auto it = m_events.find(key);
  if (it == m_events.end()) return {};
  // Pruning is permanent: a call with a shorter window also removes events that a later, longer
  // one would have counted.
  it->second.window_ms = window_ms;
  prune(it->second, now_ms);
  if (it->second.times.empty()) return {};
  return {static_cast<int>(it->second.times.size()), it->second.times.front()};
}

ClusterState::Window LocalClusterState::add_event(const std::string& key, std::int64_t now_ms,
                                                  std::int64_t window_ms) {
  std::lock_guard lock(m_mutex);
  sweep_locked(now_ms);
  auto& e = m_events[key];
  e.window_ms = window_ms;
  prune(e, now_ms);
  // Added after pruning, so front() has an element even when all the older events have left.
  e.times.push_back(now_ms);
  return {static_cast<int>(e.times.size()), e.times.front()};
}

void LocalClusterState::clear_events(const std::string& key) {
  std::lock_guard lock(m_mutex);
  m_events.erase(key);
}

}  // namespace lw
