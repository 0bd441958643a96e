#pragma once
// A small Redis client over hiredis: addresses, owned replies, and a pool that several threads
// share. The pub/sub side is in redis_bus.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

struct redisContext;

namespace lw::cluster {

struct RedisAddress {
  std::string host;  // empty with a Unix socket
  int port = 6379;
  std::string socket;    // a Unix socket's path
  std::string user;      // ACL user; empty: the default one
  std::string password;  // empty: no AUTH
  int db = 0;
};

bool is_redis_url(std::string_view url);
// "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]" or "unix:///PATH[?db=N]". A refusal never repeats
// the address, which may hold a password.
Result<RedisAddress> parse_redis_url(std::string_view url);

struct RedisReply {
  enum class Kind { Nil, Integer, Text, Array, Status, Error };
  Kind kind = Kind::Nil;
  long long integer = 0;
  std::string text;  // Text, Status and Error
  std::vector<RedisReply> items;

  bool nil() const { return kind == Kind::Nil; }
};

// One connection; not for several threads at once.
class RedisConnection {
 public:
  static Result<std::unique_ptr<RedisConnection>> open(const RedisAddress& address,
                                                       std::chrono::milliseconds timeout);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // A reply of kind Error is a refusal by Redis; a failed Result means the connection broke.
  Result<RedisReply> command(const std::vector<std::string>& args);
  // Sends all, then reads all replies: one round trip.
  Result<std::vector<RedisReply>> pipeline(const std::vector<std::vector<std::string>>& commands);
  // Waits for the next pushed message (pub/sub); a failed Result on a timeout or a broken line.
  Result<RedisReply> next_push();
  void set_read_timeout(std::chrono::milliseconds timeout);
  // Wakes a thread blocked in next_push from another thread; the connection is broken after.
  void interrupt();
  bool broken() const { return m_broken; }

 private:
  explicit RedisConnection(redisContext* c) : m_c(c) {}
  Result<RedisReply> read_reply();
  redisContext* m_c;
  bool m_broken = false;
};

// Connections shared by threads: each call takes one; a broken one is replaced on the next call.
class RedisPool {
 public:
  RedisPool(RedisAddress address, std::size_t size);

  // Connects once, so that a wrong address stops the server at start rather than later.
  Status check();
  Result<RedisReply> command(const std::vector<std::string>& args);
  Result<std::vector<RedisReply>> pipeline(const std::vector<std::vector<std::string>>& commands);
  const RedisAddress& address() const { return m_address; }

 private:
  struct Lease;
  Result<std::unique_ptr<RedisConnection>> take();
  void give_back(std::unique_ptr<RedisConnection> c);

  const RedisAddress m_address;
  const std::size_t m_size;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<RedisConnection>> m_idle;
};

// A Lua script run atomically by Redis; the few we have are short, so EVAL sends them whole.
Result<RedisReply> run_script(RedisPool& pool, std::string_view source, const std::vector<std::string>& keys,
                              const std::vector<std::string>& args);

}  // namespace lw::cluster
