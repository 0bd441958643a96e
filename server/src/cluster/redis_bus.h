#pragma once
// The gateway's link to the other servers through Redis: every event is published once on one
// channel and each server delivers it to its own sockets; who is connected where is kept in sets
// that a server's heartbeat vouches for, so that a server that dies without a word has its
// users dropped within node_timeout_ms and a little.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cluster/redis_client.h"
#include "gateway/cluster_link.h"

namespace lw::cluster {

struct BusTiming {
  std::int64_t heartbeat_ms = 5 * 1000;
  // A server whose heartbeat is older than this is taken for dead.
  std::int64_t node_timeout_ms = 20 * 1000;
};

class RedisBus final : public gateway::ClusterLink {
 public:
  struct Handlers {
    std::function<void(std::string_view)> message;               // every broadcast, in order
    std::function<void(const std::vector<std::int64_t>&)> gone;  // users now offline everywhere
    std::function<std::vector<std::int64_t>()> local_users;      // who is connected here
  };

  RedisBus(RedisPool& pool, std::string prefix, BusTiming timing = {});
  ~RedisBus() override;

  // Subscribes before returning, so that nothing broadcast afterwards is missed, then listens
  // and beats on threads of its own.
  Status start(Handlers handlers);
  // Leaves the cluster: the threads end and this server's users are dropped from the sets.
  void stop();
  const std::string& node_id() const { return m_node; }

  void broadcast(std::string message) override;
  bool user_arrived(std::int64_t user_id) override;
  bool user_left(std::int64_t user_id) override;
  std::unordered_set<std::int64_t> connected(const std::vector<std::int64_t>& users) override;

  // One heartbeat and one look for dead servers, now; tests call it instead of waiting.
  void beat();

 private:
  void listen();
  void beat_loop();
  Result<std::unique_ptr<RedisConnection>> subscribe();
  std::vector<std::int64_t> reap(const std::string& node);
  std::string user_key(std::int64_t user_id) const;
  std::string node_key(const std::string& node) const;

  RedisPool& m_pool;
  const std::string m_prefix;
  const std::string m_channel;
  const BusTiming m_timing;
  const std::string m_node;
  Handlers m_handlers;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  bool m_started = false;
  bool m_beaten = false;
  std::unique_ptr<RedisConnection> m_subscriber;  // guarded by m_mutex while being replaced
  std::thread m_listener;
  std::thread m_beater;
};

}  // namespace lw::cluster
