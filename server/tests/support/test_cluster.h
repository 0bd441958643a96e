#pragma once
// The short-lived shared state a test runs on: this process's memory, or, when the run asks for
// it (LW_TEST_SHARED=redis, LW_TEST_ENGINES naming the engines file), the throw-away Redis, each
// test under keys of its own.
#include <memory>
#include <string>

#include "cluster/redis_client.h"
#include "util/cluster_state.h"

namespace lw::test {

bool testing_redis();
// One pool for the whole test binary; throws when the engines file names no Redis.
cluster::RedisPool& test_redis_pool();
// A key prefix no other test uses.
std::string fresh_redis_prefix();
std::unique_ptr<ClusterState> open_test_state();

}  // namespace lw::test
