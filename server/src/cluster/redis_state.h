#pragma once
// The cluster's short-lived state in Redis: values with a lifetime, sliding windows as sorted
// sets, leases held by one server at a time.
#include <atomic>
#include <string>

#include "cluster/redis_client.h"
#include "util/cluster_state.h"

namespace lw::cluster {

class RedisClusterState final : public ClusterState {
 public:
  // Keys are "<prefix><key>"; `holder` names this server in the leases it takes.
  RedisClusterState(RedisPool& pool, std::string prefix, std::string holder);

  void put(const std::string& key, const std::string& value, std::int64_t now_ms,
           std::int64_t ttl_ms) override;
  std::optional<std::string> get(const std::string& key, std::int64_t now_ms) override;
  std::optional<std::string> take(const std::string& key, std::int64_t now_ms) override;
  void erase(const std::string& key) override;
  Window events(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) override;
  Window add_event(const std::string& key, std::int64_t now_ms, std::int64_t window_ms) override;
  void clear_events(const std::string& key) override;
  bool hold_lease(const std::string& name, std::int64_t now_ms, std::int64_t ttl_ms) override;

 private:
  std::optional<RedisReply> run(const std::vector<std::string>& args);
  static std::optional<std::string> unwrap(std::optional<RedisReply> r, std::int64_t now_ms);
  std::optional<RedisReply> script(std::string_view source, const std::string& key,
                                   const std::vector<std::string>& args);

  RedisPool& m_pool;
  const std::string m_prefix;
  const std::string m_holder;
  std::atomic<std::uint64_t> m_event_seq{0};
};

// Says on stderr that Redis failed, at most every ten seconds.
void report_redis_failure(const std::string& what);

}  // namespace lw::cluster
