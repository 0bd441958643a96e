#pragma once
// The short-lived shared state a test runs on: this process's memory, or, when the run asks for
// it (LW_TEST_SHARED=redis, LW_TEST_ENGINES naming the engines file), the throw-away Redis, each
// test under keys of its own.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cluster/redis_client.h"
#include "util/cluster_state.h"

namespace lw::test {

bool testing_redis();
// One pool for the whole test binary; throws when the engines file names no Redis.
cluster::RedisPool& test_redis_pool();
// A key prefix no other test uses.
std::string fresh_redis_prefix();
std::unique_ptr<ClusterState> open_test_state();

// Waits until `done` holds (what crosses Redis arrives on other threads), for at most ten seconds.
template <class F>
bool eventually(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace lw::test
