/*
 * Keeps short-lived shared state in Redis under a common prefix. Values carry their own deadline,
 * event windows are sorted sets scored by time, and leases are keys naming their holder; windows
 * and leases change through Lua scripts, so no other server can step in between reading and
 * writing. Every request passes through run or script, which report a failure and return nullopt.
 * Callers therefore see a Redis failure as a missing value, a default Window or a lease not held.
 */
#include "cluster/redis_state.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace lw::cluster {

namespace {

// Both scripts first drop what left the window: scores are event times in milliseconds.
constexpr std::string_view k_events = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1] - ARGV[2])
local n = redis.call('ZCARD', KEYS[1])
if n == 0 then return {0, 0} end
local first = redis.call('ZRANGE', KEYS[1], 0, 0, 'WITHSCORES')
return {n, tonumber(first[2])}
)lua";

// Trims, adds, then counts, so the result includes the new event. With now 100000 and a window of
// 60000, scores up to and including 40000 go. Each event renews the key's expiry, so a set nobody
// adds to disappears after one window.
constexpr std::string_view k_add_event = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1] - ARGV[2])
redis.call('ZADD', KEYS[1], ARGV[1], ARGV[3])
redis.call('PEXPIRE', KEYS[1], ARGV[2])
local first = redis.call('ZRANGE', KEYS[1], 0, 0, 'WITHSCORES')
return {redis.call('ZCARD', KEYS[1]), tonumber(first[2])}
)lua";

// A missing key reads as false in Lua, not nil. The holder's own call sets the lifetime back to
// the full ARGV[2]; anyone else gets 0 until the key expires.
constexpr std::string_view k_lease = R"lua(
local holder = redis.call('GET', KEYS[1])
if holder == false then
  redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
  return 1
end
if holder == ARGV[1] then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  return 1
end
return 0
)lua";

ClusterState::Window as_window(const std::optional<RedisReply>& r) {
  if (!r || r->kind != RedisReply::Kind::Array || r->items.size() != 2) return {};
  return {static_cast<int>(r->items[0].integer), r->items[1].integer};
}

}  // namespace

void report_redis_failure(const std::string& what) {
  static std::mutex mutex;
  static std::chrono::steady_clock::time_point last{};
  std::lock_guard lock(mutex);
  auto now = std::chrono::steady_clock::now();
  // The zero time point means nothing was reported yet. A suppressed message leaves last alone, so
  // a steady run of failures still prints about every ten seconds; the limit covers the whole
  // process, whatever the message.
  if (last != std::chrono::steady_clock::time_point{} && now - last < std::chrono::seconds(10)) return;
  last = now;
  std::fprintf(stderr, "lumenwick-server: %s\n", what.c_str());
}

RedisClusterState::RedisClusterState(RedisPool& pool, std::string prefix, std::string holder)
    : m_pool(pool), m_prefix(std::move(prefix)), m_holder(std::move(holder)) {}

// Unlike script, this doesn't add the prefix; callers put it on the key themselves.
std::optional<RedisReply> RedisClusterState::run(const std::vector<std::string>& args) {
  auto r = m_pool.command(args);
  if (!r) {
    report_redis_failure(r.error());
    return std::nullopt;
  }
  if (r->kind == RedisReply::Kind::Error) {
    report_redis_failure("Redis: " + r->text);
    return std::nullopt;
  }
  return std::move(*r);
}

std::optional<RedisReply> RedisClusterState::script(std::string_view source, const std::string& key,
                                                    const std::vector<std::string>& args) {
  auto r = run_script(m_pool, source, {m_prefix + key}, args);
  if (!r) {
    report_redis_failure(r.error());
    return std::nullopt;
  }
  return std::move(*r);
}

// A value is stored after its deadline on the caller's clock ("<until_ms> <value>"), so that it
// lapses by that clock as it does in memory; Redis's own expiry only clears it away.
void RedisClusterState::put(const std::string& key, const std::string& value, std::int64_t now_ms,
                            std::int64_t ttl_ms) {
  // With now 1000 and a lifetime of 500, the value "a b" is stored as "1500 a b". Redis refuses a
  // PX below 1, hence the floor.
  run({"SET", m_prefix + key, std::to_string(now_ms + ttl_ms) + ' ' + value, "PX",
       std::to_string(std::max<std::int64_t>(1, ttl_ms))});
}

std::optional<std::string> RedisClusterState::unwrap(std::optional<RedisReply> r, std::int64_t now_ms) {
  if (!r || r->kind != RedisReply::Kind::Text) return std::nullopt;
  // Only the first space separates, so the value may contain spaces itself.
  auto space = r->text.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::int64_t until = 0;
  auto [end, ec] = std::from_chars(r->text.data(), r->text.data() + space, until);
  // The deadline itself still counts as alive: 1500 is accepted at 1500 and lapsed at 1501.
  if (ec != std::errc() || end != r->text.data() + space || until < now_ms) return std::nullopt;
  return r->text.substr(space + 1);
}

std::optional<std::string> RedisClusterState::get(const std::string& key, std::int64_t now_ms) {
  return unwrap(run({"GET", m_prefix + key}), now_ms);
}

std::optional<std::string> RedisClusterState::take(const std::string& key, std::int64_t now_ms) {
  // GETDEL reads and removes in one command, so of two servers taking the same key only one gets
  // the value. A lapsed value is removed too, but not returned.
  return unwrap(run({"GETDEL", m_prefix + key}), now_ms);
}

void RedisClusterState::erase(const std::string& key) { run({"DEL", m_prefix + key}); }

ClusterState::Window RedisClusterState::events(const std::string& key, std::int64_t now_ms,
                                               std::int64_t window_ms) {
  return as_window(script(k_events, key, {std::to_string(now_ms), std::to_string(window_ms)}));
}

ClusterState::Window RedisClusterState::add_event(const std::string& key, std::int64_t now_ms,
                                                  std::int64_t window_ms) {
  // Members of a sorted set are unique: two events in the same millisecond need two names.
  auto member = std::to_string(now_ms) + ':' + m_holder + ':' + std::to_string(++m_event_seq);
  // In the member's name, m_holder separates servers and the atomic counter separates threads and
  // events within this one.
  return as_window(
      script(k_add_event, key, {std::to_string(now_ms), std::to_string(window_ms), std::move(member)}));
}

void RedisClusterState::clear_events(const std::string& key) { run({"DEL", m_prefix + key}); }

// The time argument is unused, as Redis's clock runs the lease. A holder has to call again before
// ttl_ms passes to keep it.
bool RedisClusterState::hold_lease(const std::string& name, std::int64_t, std::int64_t ttl_ms) {
  auto r = script(k_lease, "lease:" + name, {m_holder, std::to_string(ttl_ms)});
  return r && r->kind == RedisReply::Kind::Integer && r->integer == 1;
}

}  // namespace lw::cluster
