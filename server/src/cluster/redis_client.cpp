/*
 * Wraps hiredis so that the rest of the server handles owned values instead of raw contexts and
 * replies. An address is parsed once and kept by RedisPool, which opens connections from it on
 * demand and lends each to one caller at a time. A command is queued as an argument vector, sent,
 * and its reply copied out before hiredis's own object is freed. Failure takes two forms: a
 * refusal by Redis is a reply of kind Error, while a lost connection is a failed Result and marks
 * the connection broken for good, so the pool drops it.
 */
#include "cluster/redis_client.h"

#include <hiredis/hiredis.h>

#include <sys/socket.h>

#include <charconv>

namespace lw::cluster {

namespace {

// The whole text must be a number that fits an int: "6379" passes, while "", "63x" and
// "99999999999" are refused.
bool parse_int(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Turns %XX into the byte it names, so "p%40ss" becomes "p@ss". A percent sign without two hex
// digits after it is kept as it stands, so "50%" stays "50%".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int v = 0;
      auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      if (ec == std::errc() && end == s.data() + i + 3) {
        out.push_back(static_cast<char>(v));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Recurses into arrays, so the copy shares no memory with r and outlives freeReplyObject. Text is
// taken by length because a Redis string may hold zero bytes.
RedisReply copy_reply(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      out.kind = RedisReply::Kind::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_STRING:
      out.kind = RedisReply::Kind::Text;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      out.kind = RedisReply::Kind::Status;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ERROR:
      out.kind = RedisReply::Kind::Error;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = RedisReply::Kind::Array;
      out.items.reserve(r->elements);
      for (std::size_t i = 0; i < r->elements; ++i) out.items.push_back(copy_reply(r->element[i]));
      break;
    // A nil reply lands here and keeps the default Kind::Nil, as does any type not listed above.
    default:
      break;
  }
  return out;
}

// Splits into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// Only queues the command in hiredis's output buffer; it goes out when a reply is next read.
// Arguments travel with their lengths, so spaces, quotes and zero bytes in them need no escaping.
void append(redisContext* c, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  argv.reserve(args.size());
  lens.reserve(args.size());
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data());
}

}  // namespace

bool is_redis_url(std::string_view url) {
  return url.rfind("redis://", 0) == 0 || url.rfind("unix://", 0) == 0;
}

Result<RedisAddress> parse_redis_url(std::string_view url) {
  const Error bad{"bad --redis (redis://[:PASSWORD@]HOST[:PORT][/DB] or unix:///PATH)"};
  RedisAddress a;
  if (url.rfind("unix://", 0) == 0) {
    std::string_view rest = url.substr(7);
    if (auto q = rest.find('?'); q != std::string_view::npos) {
      std::string_view query = rest.substr(q + 1);
      rest = rest.substr(0, q);
      if (query.rfind("db=", 0) != 0 || !parse_int(query.substr(3), a.db) || a.db < 0) return bad;
    }
    if (rest.empty() || rest.front() != '/') return bad;
    a.socket = std::string(rest);
    return a;
  }
  if (url.rfind("redis://", 0) != 0) return bad;
  std::string_view rest = url.substr(8);
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    std::string_view db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    if (!db.empty() && (!parse_int(db, a.db) || a.db < 0)) return bad;
  }
  // The last @ separates credentials from host, so an unescaped @ in the password does no harm.
  // For "app:p%40ss@cache:6380" this leaves user "app", password "p@ss" and "cache:6380" for the
  // host part.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    auto colon = credentials.find(':');
    // Without a colon the whole part is the password and the user stays empty.
    if (colon == std::string_view::npos) {
      a.password = percent_decode(credentials);
    } else {
      a.user = percent_decode(credentials.substr(0, colon));
      a.password = percent_decode(credentials.substr(colon + 1));
    }
  }
  std::string_view host = rest;
  // An IPv6 address needs brackets, since its own colons would be taken for the port's:
  // "[::1]:6380" gives host "::1" and port 6380.
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return bad;
    a.host = std::string(host.substr(1, close - 1));
    host = host.substr(close + 1);
    if (!host.empty()) {
      if (host.front() != ':' || !parse_int(host.substr(1), a.port)) return bad;
    }
  } else {
    auto colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      if (!parse_int(host.substr(colon + 1), a.port)) return bad;
      host = host.substr(0, colon);
    }
    a.host = std::string(host);
  }
  if (a.host.empty() || a.port <= 0 || a.port > 65535) return bad;
  return a;
}

Result<std::unique_ptr<RedisConnection>> RedisConnection::open(const RedisAddress& address,
                                                               std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  redisContext* c = address.socket.empty() ? redisConnectWithTimeout(address.host.c_str(), address.port, tv)
                                           : redisConnectUnixWithTimeout(address.socket.c_str(), tv);
  if (!c) return Error{"Redis: out of memory"};
  // hiredis reports a failed connect inside a context that still has to be freed, so the message
  // is copied first.
  if (c->err) {
    std::string why = c->errstr;
    redisFree(c);
    return Error{"Redis unreachable: " + why};
  }
  // From here conn owns the context, and each early return below frees it.
  std::unique_ptr<RedisConnection> conn(new RedisConnection(c));
  conn->set_read_timeout(timeout);
  // AUTH comes before SELECT, because a Redis that wants a password refuses other commands until
  // it has one.
  if (!address.password.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!address.user.empty()) auth.push_back(address.user);
    auth.push_back(address.password);
    auto r = conn->command(auth);
    if (!r) return Error{r.error()};
    if (r->kind == RedisReply::Kind::Error) return Error{"Redis refused the password"};
  }
  if (address.db != 0) {
    auto r = conn->command({"SELECT", std::to_string(address.db)});
    if (!r) return Error{r.error()};
    if (r->kind == RedisReply::Kind::Error) return Error{"Redis: " + r->text};
  }
  return conn;
}

RedisConnection::~RedisConnection() { redisFree(m_c); }

void RedisConnection::set_read_timeout(std::chrono::milliseconds timeout) {
  redisSetTimeout(m_c, to_timeval(timeout));
}

Result<RedisReply> RedisConnection::read_reply() {
  void* raw = nullptr;
  // A timeout breaks the connection too: the late reply would otherwise be read as the answer to
  // the next command.
  if (redisGetReply(m_c, &raw) != REDIS_OK || !raw) {
    m_broken = true;
    return Error{std::string("Redis: ") + (m_c->err ? m_c->errstr : "no reply")};
  }
  auto* r = static_cast<redisReply*>(raw);
  RedisReply out = copy_reply(r);
  freeReplyObject(r);
  return out;
}

Result<RedisReply> RedisConnection::command(const std::vector<std::string>& args) {
  if (m_broken) return Error{"Redis: connection lost"};
  append(m_c, args);
  return read_reply();
}

// Replies come back in the order of the commands. A refused command leaves an Error reply in its
// place and the rest are still read; a lost connection fails the whole call, although Redis may
// already have run some of the commands.
Result<std::vector<RedisReply>> RedisConnection::pipeline(
    const std::vector<std::vector<std::string>>& commands) {
  if (m_broken) return Error{"Redis: connection lost"};
  for (const auto& args : commands) append(m_c, args);
  std::vector<RedisReply> out;
  out.reserve(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto r = read_reply();
    if (!r) return Error{r.error()};
    out.push_back(std::move(*r));
  }
  return out;
}

Result<RedisReply> RedisConnection::next_push() { return read_reply(); }

// Shuts the socket down without closing it, so the descriptor stays valid for the thread still
// reading. That thread sees the stream end and sets m_broken itself; the destructor closes the
// socket later.
void RedisConnection::interrupt() { ::shutdown(m_c->fd, SHUT_RDWR); }

RedisPool::RedisPool(RedisAddress address, std::size_t size) : m_address(std::move(address)), m_size(size) {}

Result<std::unique_ptr<RedisConnection>> RedisPool::take() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_idle.empty()) {
      auto c = std::move(m_idle.back());
      m_idle.pop_back();
      return c;
    }
  }
  // Opened outside the lock, so a slow connect doesn't hold up threads that could use an idle
  // connection.
  return RedisConnection::open(m_address, std::chrono::seconds(5));
}

void RedisPool::give_back(std::unique_ptr<RedisConnection> c) {
  if (c->broken()) return;
  std::lock_guard lock(m_mutex);
  // The size limits idle connections, not those in use: with a size of 4, six callers at once open
  // six, and at most four are kept afterwards.
  if (m_idle.size() < m_size) m_idle.push_back(std::move(c));
}

Status RedisPool::check() {
  auto r = command({"PING"});
  if (!r) return Error{r.error()};
  if (r->kind == RedisReply::Kind::Error) return Error{"Redis: " + r->text};
  return Ok{};
}

Result<RedisReply> RedisPool::command(const std::vector<std::string>& args) {
  auto c = take();
  if (!c) return Error{c.error()};
  auto r = (*c)->command(args);
  give_back(std::move(*c));
  return r;
}

Result<std::vector<RedisReply>> RedisPool::pipeline(const std::vector<std::vector<std::string>>& commands) {
  auto c = take();
  if (!c) return Error{c.error()};
  auto r = (*c)->pipeline(commands);
  give_back(std::move(*c));
  return r;
}

// The key count tells Redis where keys end and arguments begin: one key k with arguments a and b
// is sent as EVAL source 1 k a b. Unlike RedisPool::command, a refusal comes back as a failed
// Result.
Result<RedisReply> run_script(RedisPool& pool, std::string_view source, const std::vector<std::string>& keys,
                              const std::vector<std::string>& args) {
  std::vector<std::string> argv{"EVAL", std::string(source), std::to_string(keys.size())};
  argv.insert(argv.end(), keys.begin(), keys.end());
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = pool.command(argv);
  if (r && r->kind == RedisReply::Kind::Error) return Error{"Redis: " + r->text};
  return r;
}

}  // namespace lw::cluster
