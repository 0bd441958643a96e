/*
 * Shares events and presence between servers through Redis. Presence is kept in both directions, a
 * set of servers per user and a set of users per server, beside a sorted set of heartbeats.
 * start() launches two threads: listen() passes on published events and reconnects, while
 * beat_loop() renews this server's heartbeat and reaps servers whose own has grown too old.
 * m_mutex guards the subscriber and the state flags; it is not held while handlers run, and
 * m_handlers is set before the threads exist.
 */
#include "cluster/redis_bus.h"

#include <sodium.h>

#include <array>
#include <chrono>

#include "cluster/redis_state.h"
#include "util/ids.h"

namespace lw::cluster {

namespace {

// KEYS[1] is the user's set of servers, KEYS[2] the server's set of users. Both change in one
// script, and the count returned is 1 when this server alone holds the user. A repeated arrival
// there also answers 1, since SADD ignores a member already present.
constexpr std::string_view k_arrive = R"lua(
redis.call('SADD', KEYS[2], ARGV[2])
redis.call('SADD', KEYS[1], ARGV[1])
return redis.call('SCARD', KEYS[1])
)lua";

// Mirrors k_arrive; 0 means that no server holds the user any more.
constexpr std::string_view k_leave = R"lua(
redis.call('SREM', KEYS[2], ARGV[2])
redis.call('SREM', KEYS[1], ARGV[1])
return redis.call('SCARD', KEYS[1])
)lua";

// Atomic, so that of the servers reaping one dead server at once only one hears who went offline.
// KEYS[1]: the servers' heartbeats; ARGV: the dead server, the key prefix.
constexpr std::string_view k_reap = R"lua(
local node_key = ARGV[2] .. 'node:' .. ARGV[1]
local users = redis.call('SMEMBERS', node_key)
local gone = {}
for _, u in ipairs(users) do
  local k = ARGV[2] .. 'user:' .. u
  if redis.call('SREM', k, ARGV[1]) == 1 and redis.call('SCARD', k) == 0 then
    table.insert(gone, u)
  end
end
redis.call('DEL', node_key)
redis.call('ZREM', KEYS[1], ARGV[1])
return gone
)lua";

// Wall time, because servers compare each other's heartbeats and steady clocks share no common
// start. Their clocks must therefore agree to well within the node timeout.
std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Eight bytes give 16 hex digits, with the 17th place for the terminator. A restarted server gets
// a new id, so whatever a crashed run left behind is reaped like any dead server's entries.
std::string random_node_id() {
  std::array<unsigned char, 8> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 17> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

}  // namespace

RedisBus::RedisBus(RedisPool& pool, std::string prefix, BusTiming timing)
    : m_pool(pool),
      m_prefix(std::move(prefix)),
      m_channel(m_prefix + "events"),
      m_timing(timing),
      m_node(random_node_id()) {}

RedisBus::~RedisBus() { stop(); }

std::string RedisBus::user_key(std::int64_t user_id) const {
  return m_prefix + "user:" + std::to_string(user_id);
}
std::string RedisBus::node_key(const std::string& node) const { return m_prefix + "node:" + node; }

// Opens a connection outside the pool, since a subscribed one is given over to receiving pushes.
Result<std::unique_ptr<RedisConnection>> RedisBus::subscribe() {
  auto c = RedisConnection::open(m_pool.address(), std::chrono::seconds(5));
  if (!c) return Error{c.error()};
  auto r = (*c)->command({"SUBSCRIBE", m_channel});
  if (!r) return Error{r.error()};
  if (r->kind == RedisReply::Kind::Error) return Error{"Redis: " + r->text};
  // Pushes arrive whenever others publish: no read timeout from now on.
  (*c)->set_read_timeout(std::chrono::milliseconds(0));
  return c;
}

Status RedisBus::start(Handlers handlers) {
  m_handlers = std::move(handlers);
  if (auto ok = m_pool.check(); !ok) return ok;
  auto sub = subscribe();
  if (!sub) return Error{sub.error()};
  {
    std::lock_guard lock(m_mutex);
    m_subscriber = std::move(*sub);
    m_started = true;
  }
  // Runs on the caller's thread before the beater exists, so beat() never runs twice at once. A
  // failure here is only reported; the beater tries again.
  beat();
  m_listener = std::thread([this] { listen(); });
  m_beater = std::thread([this] { beat_loop(); });
  return Ok{};
}

void RedisBus::stop() {
  {
    std::lock_guard lock(m_mutex);
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!m_started || m_stopping) return;
    m_stopping = true;
    // Reads on this connection have no timeout, so without the interrupt the join below could wait
    // for ever. The joins come after the lock is released because both threads take it.
    if (m_subscriber) m_subscriber->interrupt();
  }
  m_wake.notify_all();
  if (m_listener.joinable()) m_listener.join();
  if (m_beater.joinable()) m_beater.join();
  // Done after the beater has ended, or a late beat could register this server again. Its users go
  // offline at once instead of after the node timeout.
  auto gone = reap(m_node);
  if (!gone.empty() && m_handlers.gone) m_handlers.gone(gone);
}

void RedisBus::listen() {
  std::int64_t backoff_ms = 100;
  for (;;) {
    RedisConnection* c = nullptr;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      // The pointer stays valid without the lock: once the threads run, only this one replaces
      // m_subscriber, and stop() merely interrupts it.
      c = m_subscriber.get();
    }
    if (c) {
      auto push = c->next_push();
      if (push) {
        backoff_ms = 100;
        // ["message", channel, payload]
        if (push->kind == RedisReply::Kind::Array && push->items.size() == 3 &&
            push->items[0].text == "message" && m_handlers.message)
          m_handlers.message(push->items[2].text);
        continue;
      }
      std::lock_guard lock(m_mutex);
      // stop() also makes next_push() fail, and that is not to be reported as a broken channel.
      if (m_stopping) return;
      report_redis_failure("the cluster's event channel broke (" + push.error() + "); reconnecting");
      m_subscriber.reset();
    }
    // Events published while the line was down are lost to this server's sockets; clients
    // catch up when they next load a channel.
    auto sub = subscribe();
    std::unique_lock lock(m_mutex);
    // stop() may have run during subscribe(), when there was no subscriber to interrupt. Reading
    // from the new connection would then block the join.
    if (m_stopping) return;
    if (sub) {
      m_subscriber = std::move(*sub);
      continue;
    }
    // Failed attempts wait 100, 200, 400, 800, 1600 and then 2000 ms each; stop() cuts the wait
    // short. Only a received push resets the delay.
    m_wake.wait_for(lock, std::chrono::milliseconds(backoff_ms), [this] { return m_stopping; });
    backoff_ms = std::min<std::int64_t>(backoff_ms * 2, 2000);
  }
}

void RedisBus::beat_loop() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    m_wake.wait_for(lock, std::chrono::milliseconds(m_timing.heartbeat_ms), [this] { return m_stopping; });
    if (m_stopping) return;
    // beat() takes m_mutex itself and waits on Redis, so the lock must not be held across it.
    lock.unlock();
    beat();
    lock.lock();
  }
}

void RedisBus::beat() {
  const auto now = wall_ms();
  // ZADD answers 1 when the member was new and 0 when only its score changed. A 1 on any beat
  // after the first successful one therefore means that the entry had been removed.
  auto added = m_pool.command({"ZADD", m_prefix + "nodes", std::to_string(now), m_node});
  if (!added || added->kind == RedisReply::Kind::Error) {
    report_redis_failure(added ? "Redis: " + added->text : added.error());
    return;
  }
  bool first;
  {
    std::lock_guard lock(m_mutex);
    first = !m_beaten;
    m_beaten = true;
  }
  // Taken for dead and reaped while stalled: say again who is connected here.
  if (added->integer == 1 && !first && m_handlers.local_users) {
    std::vector<std::vector<std::string>> cmds;
    for (auto u : m_handlers.local_users()) {
      cmds.push_back({"SADD", node_key(m_node), std::to_string(u)});
      cmds.push_back({"SADD", user_key(u), m_node});
    }
    if (!cmds.empty()) (void)m_pool.pipeline(cmds);
  }
  // The bound is inclusive: a heartbeat exactly node_timeout_ms old counts as dead.
  auto dead = m_pool.command(
      {"ZRANGEBYSCORE", m_prefix + "nodes", "-inf", std::to_string(now - m_timing.node_timeout_ms)});
  if (!dead || dead->kind != RedisReply::Kind::Array) return;
  for (const auto& node : dead->items) {
    if (node.text == m_node) continue;
    // When several servers reap the same one, the later scripts find its set already deleted and
    // return nobody, so the handler is called on one server.
    auto gone = reap(node.text);
    if (!gone.empty() && m_handlers.gone) m_handlers.gone(gone);
  }
}

std::vector<std::int64_t> RedisBus::reap(const std::string& node) {
  std::vector<std::int64_t> out;
  auto r = run_script(m_pool, k_reap, {m_prefix + "nodes"}, {node, m_prefix});
  if (!r) {
    report_redis_failure(r.error());
    return out;
  }
  for (const auto& item : r->items)
    if (auto id = parse_id(item.text)) out.push_back(*id);
  return out;
}

// Redis delivers to every subscriber of the channel, so this server's own message handler hears
// the event too.
void RedisBus::broadcast(std::string message) {
  auto r = m_pool.command({"PUBLISH", m_channel, std::move(message)});
  if (!r) report_redis_failure("an event was not sent to the cluster: " + r.error());
}

// True when the user was on no other server, so the arrival is news to the cluster.
bool RedisBus::user_arrived(std::int64_t user_id) {
  auto r =
      run_script(m_pool, k_arrive, {user_key(user_id), node_key(m_node)}, {m_node, std::to_string(user_id)});
  if (!r) {
    report_redis_failure(r.error());
    return true;  // announce rather than stay silent
  }
  return r->integer == 1;
}

// True when no server holds the user any longer, and also when Redis fails, as in user_arrived().
bool RedisBus::user_left(std::int64_t user_id) {
  auto r =
      run_script(m_pool, k_leave, {user_key(user_id), node_key(m_node)}, {m_node, std::to_string(user_id)});
  if (!r) {
    report_redis_failure(r.error());
    return true;
  }
  return r->integer == 0;
}

// Asks for all the counts in one round trip. If that fails the set is empty, so everyone reads as
// offline.
std::unordered_set<std::int64_t> RedisBus::connected(const std::vector<std::int64_t>& users) {
  std::unordered_set<std::int64_t> out;
  if (users.empty()) return out;
  std::vector<std::vector<std::string>> cmds;
  cmds.reserve(users.size());
  for (auto u : users) cmds.push_back({"SCARD", user_key(u)});
  auto r = m_pool.pipeline(cmds);
  if (!r) {
    report_redis_failure(r.error());
    return out;
  }
  // Replies come in the order of the commands, so reply i belongs to users[i]; a user without a
  // key counts 0.
  for (std::size_t i = 0; i < users.size() && i < r->size(); ++i)
    if ((*r)[i].integer > 0) out.insert(users[i]);
  return out;
}

}  // namespace lw::cluster
