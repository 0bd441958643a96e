/*
 * Picks in-memory or Redis state from the environment, with one connection pool shared by the
 * states opened on Redis.
 */
#include "support/test_cluster.h"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

#include "cluster/redis_state.h"
#include "support/test_database.h"

namespace lw::test {

bool testing_redis() {
  const char* shared = std::getenv("LW_TEST_SHARED");
  return shared && std::string(shared) == "redis";
}

cluster::RedisPool& test_redis_pool() {
  // Built on the first call, under the language's own guard against concurrent initialisation; if
  // it throws, the next call tries again.
  static std::unique_ptr<cluster::RedisPool> pool = [] {
    auto url = engines_value("LW_TEST_REDIS_URL");
    if (url.empty()) throw std::runtime_error("no Redis: LW_TEST_ENGINES names none");
    auto address = cluster::parse_redis_url(url);
    if (!address) throw std::runtime_error(address.error());
    return std::make_unique<cluster::RedisPool>(*address, 8);
  }();
  return *pool;
}

std::string fresh_redis_prefix() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  return "test:" + std::to_string(randombytes_random()) + std::to_string(randombytes_random()) + ":";
}

std::unique_ptr<ClusterState> open_test_state() {
  if (!testing_redis()) return std::make_unique<LocalClusterState>();
  return std::make_unique<cluster::RedisClusterState>(test_redis_pool(), fresh_redis_prefix(), "test");
}

}  // namespace lw::test
