#pragma once
// Short-lived state that every server of a cluster must see alike: gateway tickets, the refresh
// grace, rate-limit windows, leases. One server keeps it in memory (LocalClusterState); several
// keep it in Redis. Times are the caller's clock, so tests can move them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lw {

class ClusterState {
 public:
  virtual ~ClusterState() = default;

  // Kept at least until now_ms + ttl_ms; dropped some time after.
  virtual void put(const std::string& key, const std::string& value, std::int64_t now_ms,
                   std::int64_t ttl_ms) = 0;
  virtual std::optional<std::string> get(const std::string& key, std::int64_t now_ms) = 0;
  // Reads and removes at once: of several callers, one only gets the value.
  virtual std::optional<std::string> take(const std::string& key, std::int64_t now_ms) = 0;
  virtual void erase(const std::string& key) = 0;

  // Sliding windows of event times.
  struct Window {
    int count = 0;
    std::int64_t oldest_ms = 0;  // of those still in the window; 0 when none
  };
  // The events of `key` in (now_ms - window_ms, now_ms].
  virtual Window events(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) = 0;
  // Adds an event at now_ms; answers the window with it.
  virtual Window add_event(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) = 0;
  virtual void clear_events(const std::string& key) = 0;

  // True while this server holds the named lease, which it takes or renews for ttl_ms; work that
  // must run once across the cluster runs only where this is true.
  virtual bool hold_lease(const std::string& name, std::int64_t now_ms, std::int64_t ttl_ms) = 0;
};

class LocalClusterState final : public ClusterState {
 public:
  void put(const std::string& key, const std::string& value, std::int64_t now_ms,
           std::int64_t ttl_ms) override;
  std::optional<std::string> get(const std::string& key, std::int64_t now_ms) override;
  std::optional<std::string> take(const std::string& key, std::int64_t now_ms) override;
  void erase(const std::string& key) override;
  Window events(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) override;
  Window add_event(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) override;
  void clear_events(const std::string& key) override;
  bool hold_lease(const std::string&, std::int64_t, std::int64_t) override { return true; }

 private:
  struct Value {
    std::string text;
    std::int64_t until_ms;
  };
  struct Events {
    std::vector<std::int64_t> times;  // oldest first
    std::int64_t window_ms = 0;
  };
  static void prune(Events& e, std::int64_t now_ms);
  // Drops what has expired now and then, so the tables do not keep every key ever seen.
  void sweep_locked(std::int64_t now_ms);

  std::mutex m_mutex;
  std::unordered_map<std::string, Value> m_values;
  std::unordered_map<std::string, Events> m_events;
  std::int64_t m_next_sweep_ms = 0;
};

}  // namespace lw
