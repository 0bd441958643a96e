// Gateway fan-out load generator (bench/gateway/README.md). Opens N WebSocket connections on
// loopback, subscribes them all to one channel, emits events through the server's own write path
// (lumenwick: PATCH of the channel's topic, a database write then a CHANNEL_UPDATE to every member's
// connection; baseline: POST /publish of a CHANNEL_UPDATE of the same shape and size), each event
// stamped with its emission time, and prints one JSON line: deliveries per second, delivery delays,
// server memory per idle connection, and the CPU used by the server, by this program and by
// everything else on the machine while it measured.
//
// One thread, one io_context, emitter and receivers in the same process (one clock for both ends
// of a delay). Each socket is read through Asio's reactor, which, like browsers and Node, reads
// until a read says EAGAIN (about one such read per frame here). A reader without those reads (one
// recv per readiness, level-triggered) was tried: on this kernel it left ACKs to the 40 ms
// delayed-ACK timer, and lumenwick's frames, held back by Nagle, then waited for them. Only the
// frame header and the stamp are looked at.
//
// Two phases, each a 1 s warm-up then SECONDS counted, then up to 5 s for what is left to arrive:
//   full:  as fast as deliveries keep up: a new event whenever fewer than LW_BENCH_WINDOW events
//          are still on their way to some open connection (throughput, and the delay at saturation);
//   paced: a fixed rate, LW_BENCH_PACED_PERCENT of what "full" reached (the delay under a load
//          that the server sustains).
//
// usage: lumenwick-gateway-load lumenwick|baseline URL N SECONDS SERVER_PID
// environment (all optional):
//   LW_BENCH_EMITTERS       HTTP connections emitting, one request in flight each (4)
//   LW_BENCH_WINDOW         events emitted and not yet received by every open connection (16)
//   LW_BENCH_RATE           events per second for the full phase instead of "as fast as possible"
//   LW_BENCH_PACED_PERCENT  rate of the paced phase, in % of the full phase's; 0 skips it (50)
//   LW_BENCH_WARMUP_MS      emission before each counted window (1000)
//   LW_BENCH_OPENERS        connections being opened at once (32)
//   LW_BENCH_SHOW_FRAME     1: print each stamped frame of a new size on stderr
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using json = nlohmann::json;

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at_us(std::int64_t us) { return Clock::time_point(std::chrono::microseconds(us)); }

std::int64_t env_int(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  if (*end || n < 0) throw std::runtime_error(std::string("bad ") + name + "=" + v);
  return n;
}

// Delays in microseconds, log-linear buckets: exact below 128 us, then 64 buckets per power of two
// (at most 1.6 % wide).
class Histogram {
 public:
  void add(std::int64_t us) {
    auto v = static_cast<std::uint64_t>(std::max<std::int64_t>(us, 0));
    int msb = 63 - std::countl_zero(v | 1);
    int shift = std::max(0, msb - 6);
    ++m_counts[static_cast<std::size_t>(shift) * 64 + (v >> shift)];
    ++m_total;
    m_max = std::max(m_max, v);
  }
  std::uint64_t total() const { return m_total; }
  // The p-th percentile in milliseconds (middle of its bucket).
  double percentile_ms(double p) const {
    if (!m_total) return 0;
    auto rank = static_cast<std::uint64_t>(p / 100.0 * static_cast<double>(m_total));
    rank = std::min(rank, m_total - 1);
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
      seen += m_counts[i];
      if (seen > rank) {
        std::size_t shift = i < 128 ? 0 : i / 64 - 1;
        double low = static_cast<double>((i - shift * 64) << shift);
        double width = static_cast<double>(std::uint64_t{1} << shift);
        return (low + (width - 1) / 2) / 1000.0;
      }
    }
    return static_cast<double>(m_max) / 1000.0;
  }
  double max_ms() const { return static_cast<double>(m_max) / 1000.0; }

 private:
  std::array<std::uint64_t, 58 * 64 + 128> m_counts{};
  std::uint64_t m_total = 0;
  std::uint64_t m_max = 0;
};

long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// User + system CPU seconds of a process.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string f;
  double utime = 0, stime = 0;
  // Fields after the name start at number 3 (state); utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) stime = std::stod(f);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds spent by the whole machine (every core), from /proc/stat: all but idle and iowait.
double machine_cpu_seconds() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  double v[10] = {};
  in >> cpu;
  for (double& x : v) in >> x;
  double busy = 0;
  for (int i = 0; i < 8; ++i)
    if (i != 3 && i != 4) busy += v[i];  // user nice system [idle iowait] irq softirq steal
  return busy / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double own_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// A client frame: FIN, the opcode, masked as RFC 6455 requires of clients.
std::string client_frame(unsigned char opcode, std::string_view payload) {
  static constexpr unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
  std::string f;
  f.push_back(static_cast<char>(0x80 | opcode));
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xffff) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xff));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xff));
  }
  f.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

// Keep-alive HTTP/1.1 client on one connection.
class HttpClient {
 public:
  HttpClient(net::io_context& ioc, tcp::endpoint ep, std::string host)
      : m_socket(ioc), m_endpoint(ep), m_host(std::move(host)) {}

  net::awaitable<http::response<http::string_body>> call(http::verb verb, std::string target, std::string body,
                                                         std::string token) {
    if (!m_socket.is_open()) {
      co_await m_socket.async_connect(m_endpoint, net::use_awaitable);
      m_socket.set_option(tcp::no_delay(true));
    }
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, m_host);
    req.keep_alive(true);
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
    if (verb != http::verb::get) {
      req.set(http::field::content_type, "application/json");
      req.body() = std::move(body);
    }
    req.prepare_payload();
    http::response<http::string_body> res;
    try {
      co_await http::async_write(m_socket, req, net::use_awaitable);
      co_await http::async_read(m_socket, m_buffer, res, net::use_awaitable);
    } catch (...) {
      close();
      throw;
    }
    if (!res.keep_alive()) close();
    co_return res;
  }

  void close() {
    error_code ignored;
    m_socket.close(ignored);
    m_buffer.clear();
  }

 private:
  tcp::socket m_socket;
  tcp::endpoint m_endpoint;
  std::string m_host;
  boost::beast::flat_buffer m_buffer;
};

json checked_json(const http::response<http::string_body>& res, const std::string& what) {
  if (res.result_int() / 100 != 2)
    throw std::runtime_error(what + ": " + std::to_string(res.result_int()) + " " + res.body());
  return json::parse(res.body());
}

// Waits until `count` calls of done().
class Latch {
 public:
  Latch(net::io_context& ioc, std::size_t count) : m_timer(ioc, Clock::time_point::max()), m_count(count) {}
  void done() {
    if (m_count && --m_count == 0) m_timer.cancel();
  }
  net::awaitable<void> wait() {
    while (m_count) {
      error_code ec;
      co_await m_timer.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
  }

 private:
  net::steady_timer m_timer;
  std::size_t m_count;
};

net::awaitable<void> sleep_until_us(std::int64_t us) {
  net::steady_timer t(co_await net::this_coro::executor, at_us(us));
  co_await t.async_wait(net::use_awaitable);
}

struct Config {
  bool lumenwick = true;
  tcp::endpoint endpoint;
  std::string host;
  std::size_t connections = 0;
  double seconds = 10;
  int server_pid = 0;
  std::size_t emitters = 4;
  std::uint64_t window = 16;
  double rate = 0;
  std::int64_t paced_percent = 50;
  std::int64_t warmup_us = 1'000'000;
  std::size_t openers = 32;
  bool show_frames = false;
};

class Bench {
 public:
  Bench(net::io_context& ioc, Config cfg)
      : m_ioc(ioc), m_cfg(std::move(cfg)), m_wake(ioc, Clock::time_point::max()),
        m_ring(std::bit_ceil(std::max<std::uint64_t>(m_cfg.window, 1) * 2), 0) {}

  net::awaitable<void> run();

 private:
  struct Conn {
    explicit Conn(net::io_context& ioc) : socket(ioc), buffer(8192) {}
    tcp::socket socket;
    std::vector<char> buffer;
    std::size_t have = 0;
    std::string message;  // a fragmented message being put together
    bool open = true;
  };

  // One measured stretch of emission: a warm-up, then `seconds` counted.
  struct Phase {
    double rate = 0;  // events per second asked for; 0: as fast as the window allows
    std::int64_t start_us = std::numeric_limits<std::int64_t>::max();
    std::int64_t end_us = std::numeric_limits<std::int64_t>::max();
    // Events emitted in the counted window, whose delays are recorded.
    std::uint64_t seq_lo = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t seq_hi = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t delivered = 0;  // stamped frames received in the counted window
    Histogram delays;
    double server_cpu = 0, own_cpu = 0, other_cpu = 0;
    std::uint64_t incomplete = 0;  // events still not received by every connection after the drain
  };

  net::awaitable<void> setup();
  net::awaitable<void> opener(Latch& latch);
  net::awaitable<void> open_one(HttpClient& http);
  net::awaitable<void> emitter(Latch& latch);
  net::awaitable<void> measure(Phase& phase);
  json report(const Phase& phase) const;
  std::string emission_body(std::uint64_t seq, std::int64_t t) const;

  void read(Conn& c);
  void on_read(Conn& c, error_code ec, std::size_t n);
  bool frame(Conn& c, bool fin, unsigned opcode, const char* payload, std::size_t len, std::int64_t now);
  void on_message(const char* payload, std::size_t len, std::int64_t now);
  void lost(Conn& c);
  void advance();
  bool window_open() const { return m_next_seq - m_oldest < m_cfg.window; }

  net::io_context& m_ioc;
  Config m_cfg;
  std::string m_token, m_server_id, m_channel_id = "bench";

  std::vector<std::unique_ptr<Conn>> m_conns;
  std::size_t m_next_open = 0;
  std::size_t m_alive = 0;
  std::size_t m_dropped = 0;  // connections closed by the server

  // Emission: events are numbered; m_ring counts, per event not yet complete, the connections
  // that received it. An event is complete once every open connection has it.
  net::steady_timer m_wake;  // cancelled when the window moves or emission must stop
  std::vector<std::uint32_t> m_ring;
  std::uint64_t m_next_seq = 0, m_oldest = 0;
  bool m_stopping = false;
  double m_rate = 0;
  std::int64_t m_next_slot_us = 0;
  std::uint64_t m_errors = 0;
  std::string m_last_error;

  // Measurement.
  Phase* m_phase = nullptr;
  std::uint64_t m_delivered_total = 0, m_other_frames = 0;
  std::size_t m_frame_bytes = 0;
};

net::awaitable<void> Bench::setup() {
  if (!m_cfg.lumenwick) co_return;
  // Arguments are built before each co_await: GCC 12 miscompiles braced JSON temporaries there.
  HttpClient http(m_ioc, m_cfg.endpoint, m_cfg.host);
  const std::string no_token;
  std::string body =
      json{{"username", "bench"}, {"email", "bench@example.org"}, {"password", "benchmark-password"}}.dump();
  auto res = co_await http.call(http::verb::post, "/api/auth/register", body, no_token);
  m_token = checked_json(res, "register").at("access_token").get<std::string>();
  body = json{{"name", "Bench"}}.dump();
  res = co_await http.call(http::verb::post, "/api/servers", body, m_token);
  m_server_id = checked_json(res, "create server").at("id").get<std::string>();
  res = co_await http.call(http::verb::get, "/api/servers/" + m_server_id, no_token, m_token);
  m_channel_id = checked_json(res, "server").at("channels").at(0).at("id").get<std::string>();
}

net::awaitable<void> Bench::open_one(HttpClient& http) {
  std::string path = "/ws";
  if (m_cfg.lumenwick) {
    auto t = checked_json(co_await http.call(http::verb::post, "/api/auth/ws-ticket", "{}", m_token), "ws-ticket");
    path += "?ticket=" + t.at("ticket").get<std::string>();  // tickets are URL-safe
  }
  auto conn = std::make_unique<Conn>(m_ioc);
  Conn& c = *conn;
  co_await c.socket.async_connect(m_cfg.endpoint, net::use_awaitable);
  c.socket.set_option(tcp::no_delay(true));
  std::string upgrade = "GET " + path + " HTTP/1.1\r\nHost: " + m_cfg.host +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  co_await net::async_write(c.socket, net::buffer(upgrade), net::use_awaitable);
  std::string head;
  std::size_t n = co_await net::async_read_until(c.socket, net::dynamic_buffer(head), "\r\n\r\n", net::use_awaitable);
  if (head.compare(0, 12, "HTTP/1.1 101") != 0)
    throw std::runtime_error("upgrade refused: " + head.substr(0, head.find('\r')));
  // Frames that came with the upgrade answer.
  if (head.size() - n > c.buffer.size()) c.buffer.resize(head.size() - n);
  std::memcpy(c.buffer.data(), head.data() + n, head.size() - n);
  c.have = head.size() - n;
  std::string subscribe = client_frame(0x1, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":")" + m_channel_id + "\"}");
  co_await net::async_write(c.socket, net::buffer(subscribe), net::use_awaitable);
  m_conns.push_back(std::move(conn));
  ++m_alive;
  on_read(c, {}, 0);
}

net::awaitable<void> Bench::opener(Latch& latch) {
  HttpClient http(m_ioc, m_cfg.endpoint, m_cfg.host);
  while (m_next_open < m_cfg.connections) {
    ++m_next_open;
    co_await open_one(http);
    latch.done();
  }
}

void Bench::read(Conn& c) {
  if (c.have == c.buffer.size()) c.buffer.resize(c.buffer.size() * 2);
  c.socket.async_read_some(net::buffer(c.buffer.data() + c.have, c.buffer.size() - c.have),
                           [this, &c](error_code ec, std::size_t n) { on_read(c, ec, n); });
}

void Bench::on_read(Conn& c, error_code ec, std::size_t n) {
  if (!c.open) return;
  if (ec) return lost(c);
  c.have += n;
  const std::int64_t now = now_us();
  std::size_t pos = 0;
  while (c.have - pos >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.buffer.data() + pos);
    const std::size_t avail = c.have - pos;
    const bool fin = p[0] & 0x80;
    const unsigned opcode = p[0] & 0x0f;
    const bool masked = p[1] & 0x80;
    std::uint64_t len = p[1] & 0x7f;
    std::size_t header = 2;
    if (len == 126) {
      if (avail < 4) break;
      len = (std::uint64_t{p[2]} << 8) | p[3];
      header = 4;
    } else if (len == 127) {
      if (avail < 10) break;
      len = 0;
      for (int i = 2; i < 10; ++i) len = (len << 8) | p[i];
      header = 10;
    }
    if (masked) header += 4;
    if (len > (64u << 20)) return lost(c);  // not a frame either server sends
    if (avail < header || avail - header < len) break;
    char* payload = c.buffer.data() + pos + header;
    if (masked)
      for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(payload[i] ^ p[header - 4 + i % 4]);
    if (!frame(c, fin, opcode, payload, static_cast<std::size_t>(len), now)) return;
    pos += header + static_cast<std::size_t>(len);
  }
  if (pos) {
    std::memmove(c.buffer.data(), c.buffer.data() + pos, c.have - pos);
    c.have -= pos;
  }
  read(c);
  advance();
}

// False once the connection is gone.
bool Bench::frame(Conn& c, bool fin, unsigned opcode, const char* payload, std::size_t len, std::int64_t now) {
  switch (opcode) {
    case 0x1:
    case 0x2:
      if (fin) {
        on_message(payload, len, now);
      } else {
        c.message.assign(payload, len);
      }
      return true;
    case 0x0:
      c.message.append(payload, len);
      if (fin) {
        on_message(c.message.data(), c.message.size(), now);
        c.message.clear();
      }
      return true;
    case 0x9: {  // ping: answer at once (small, the send buffer has room)
      std::string pong = client_frame(0xA, std::string_view(payload, len));
      error_code ignored;
      net::write(c.socket, net::buffer(pong), ignored);
      return true;
    }
    case 0xA:
      return true;
    default:  // close, or anything unexpected
      lost(c);
      return false;
  }
}

void Bench::on_message(const char* payload, std::size_t len, std::int64_t now) {
  static constexpr std::string_view mark = "stamp:";
  const void* hit = memmem(payload, len, mark.data(), mark.size());
  if (!hit) {
    ++m_other_frames;
    return;
  }
  const char* p = static_cast<const char*>(hit) + mark.size();
  const char* end = payload + len;
  std::uint64_t seq = 0;
  std::int64_t sent = 0;
  while (p < end && *p >= '0' && *p <= '9') seq = seq * 10 + static_cast<std::uint64_t>(*p++ - '0');
  if (p < end && *p == ':') ++p;
  while (p < end && *p >= '0' && *p <= '9') sent = sent * 10 + (*p++ - '0');

  ++m_delivered_total;
  if (m_phase) {
    if (now >= m_phase->start_us && now < m_phase->end_us) ++m_phase->delivered;
    if (seq >= m_phase->seq_lo && seq < m_phase->seq_hi) m_phase->delays.add(now - sent);
  }
  if (seq >= m_oldest && seq < m_next_seq) ++m_ring[seq & (m_ring.size() - 1)];
  if (m_cfg.show_frames && m_frame_bytes != len) std::cerr << std::string_view(payload, len) << "\n";
  m_frame_bytes = len;
}

void Bench::lost(Conn& c) {
  if (!c.open) return;
  c.open = false;
  error_code ignored;
  c.socket.close(ignored);
  --m_alive;
  ++m_dropped;
  advance();
}

void Bench::advance() {
  bool moved = false;
  const std::size_t mask = m_ring.size() - 1;
  while (m_oldest < m_next_seq && m_ring[m_oldest & mask] >= m_alive) {
    m_ring[m_oldest & mask] = 0;
    ++m_oldest;
    moved = true;
  }
  if (moved) m_wake.cancel();
}

std::string Bench::emission_body(std::uint64_t seq, std::int64_t t) const {
  std::string stamp = "stamp:" + std::to_string(seq) + ":" + std::to_string(t);
  if (m_cfg.lumenwick) return json{{"topic", stamp}}.dump();
  // The baseline broadcasts what it is given: lumenwick's CHANNEL_UPDATE for a server's first
  // channel, ids of the same length, so that both servers send frames of the same size.
  const std::string server_id = "391234975803899904";
  json channel = {{"id", "391234975803899906"}, {"server_id", server_id}, {"name", "général"},
                  {"type", "text"}, {"position", 0}, {"category_id", nullptr}, {"topic", stamp},
                  {"slowmode_delay", 0}, {"is_nsfw", false}, {"archived", false}, {"hidden", false},
                  {"user_limit", nullptr}, {"voice_password_hash", nullptr}, {"bitrate", 64000},
                  {"is_auto_create", false}, {"auto_create_name", nullptr}, {"is_temporary", false},
                  {"default_sort", "latest_activity"}, {"require_tag", false}};
  return json{{"channel_id", m_channel_id},
              {"event", {{"type", "CHANNEL_UPDATE"}, {"channel", channel}, {"server_id", server_id}}}}
      .dump();
}

net::awaitable<void> Bench::emitter(Latch& latch) {
  HttpClient http(m_ioc, m_cfg.endpoint, m_cfg.host);
  const std::string target =
      m_cfg.lumenwick ? "/api/servers/" + m_server_id + "/channels/" + m_channel_id : std::string("/publish");
  const http::verb verb = m_cfg.lumenwick ? http::verb::patch : http::verb::post;
  while (!m_stopping) {
    if (m_rate > 0) {
      std::int64_t slot = m_next_slot_us;
      m_next_slot_us += static_cast<std::int64_t>(1e6 / m_rate);
      if (slot > now_us()) co_await sleep_until_us(slot);
    }
    while (!m_stopping && !window_open()) {
      error_code ec;
      co_await m_wake.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
    if (m_stopping) break;
    const std::uint64_t seq = m_next_seq++;
    const std::int64_t t = now_us();
    bool ok = false;
    try {
      auto res = co_await http.call(verb, target, emission_body(seq, t), m_token);
      ok = res.result_int() / 100 == 2;
      if (!ok) m_last_error = std::to_string(res.result_int()) + " " + res.body();
    } catch (const std::exception& e) {
      m_last_error = e.what();
    }
    if (!ok) {
      // Nothing will arrive for this event: count it as complete.
      ++m_errors;
      if (seq >= m_oldest) m_ring[seq & (m_ring.size() - 1)] = std::numeric_limits<std::uint32_t>::max();
      advance();
      if (m_errors > 100) throw std::runtime_error("emission keeps failing: " + m_last_error);
    }
  }
  latch.done();
}

net::awaitable<void> Bench::measure(Phase& phase) {
  m_phase = &phase;
  m_rate = phase.rate;
  m_stopping = false;
  Latch stopped(m_ioc, m_cfg.emitters);
  const std::int64_t start = now_us();
  m_next_slot_us = start;
  auto fail = [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  };
  for (std::size_t i = 0; i < m_cfg.emitters; ++i) net::co_spawn(m_ioc, emitter(stopped), fail);

  co_await sleep_until_us(start + m_cfg.warmup_us);
  phase.start_us = now_us();
  phase.seq_lo = m_next_seq;
  const double server0 = cpu_seconds(m_cfg.server_pid), own0 = own_cpu_seconds(), machine0 = machine_cpu_seconds();

  co_await sleep_until_us(phase.start_us + static_cast<std::int64_t>(m_cfg.seconds * 1e6));
  phase.end_us = now_us();
  phase.seq_hi = m_next_seq;
  phase.server_cpu = cpu_seconds(m_cfg.server_pid) - server0;
  phase.own_cpu = own_cpu_seconds() - own0;
  phase.other_cpu = std::max(0.0, machine_cpu_seconds() - machine0 - phase.server_cpu - phase.own_cpu);
  m_stopping = true;
  m_wake.cancel();
  co_await stopped.wait();

  // Drain: what was emitted has up to 5 s to arrive.
  const std::int64_t drain_end = now_us() + 5'000'000;
  while (m_oldest < m_next_seq && now_us() < drain_end) co_await sleep_until_us(now_us() + 10'000);
  phase.incomplete = m_next_seq - m_oldest;
  // Whatever never arrived no longer holds the window.
  std::fill(m_ring.begin(), m_ring.end(), 0);
  m_oldest = m_next_seq;
}

double rounded(double v, int digits) {
  const double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

json Bench::report(const Phase& p) const {
  const double elapsed = static_cast<double>(p.end_us - p.start_us) / 1e6;
  return {
      {"emittedPerSecond", std::llround(static_cast<double>(p.seq_hi - p.seq_lo) / elapsed)},
      {"deliveredPerSecond", std::llround(static_cast<double>(p.delivered) / elapsed)},
      {"p50ms", rounded(p.delays.percentile_ms(50), 2)},
      {"p99ms", rounded(p.delays.percentile_ms(99), 2)},
      {"p999ms", rounded(p.delays.percentile_ms(99.9), 2)},
      {"maxms", rounded(p.delays.max_ms(), 2)},
      {"incompleteEvents", p.incomplete},
      // CPU during the counted window, 100 = one core fully used. "other" is everything else on
      // the machine (other programs, kernel threads): the figures are skewed when it is high.
      {"serverCpuPercent", std::llround(p.server_cpu / elapsed * 100)},
      {"loadCpuPercent", std::llround(p.own_cpu / elapsed * 100)},
      {"otherCpuPercent", std::llround(p.other_cpu / elapsed * 100)},
  };
}

net::awaitable<void> Bench::run() {
  co_await setup();
  const long rss_before = rss_kib(m_cfg.server_pid);
  {
    std::size_t openers = std::min(m_cfg.openers, m_cfg.connections);
    Latch opened(m_ioc, m_cfg.connections);
    auto fail = [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    };
    for (std::size_t i = 0; i < openers; ++i) net::co_spawn(m_ioc, opener(opened), fail);
    co_await opened.wait();
  }
  co_await sleep_until_us(now_us() + 1'000'000);
  const long rss_idle = rss_kib(m_cfg.server_pid);
  const std::size_t open_before_emission = m_alive;

  // Full load: as fast as deliveries keep up (or at LW_BENCH_RATE).
  Phase full;
  full.rate = m_cfg.rate;
  co_await measure(full);
  json result = {
      {"kind", m_cfg.lumenwick ? "lumenwick" : "baseline"},
      {"connections", m_cfg.connections},
      {"seconds", m_cfg.seconds},
      {"emitters", m_cfg.emitters},
      {"window", m_cfg.window},
      {"rate", m_cfg.rate},
      {"idleKiBPerConnection",
       rounded(static_cast<double>(rss_idle - rss_before) / static_cast<double>(m_cfg.connections), 1)},
      {"serverRssIdleKiB", rss_idle},
      {"openAtStart", open_before_emission},
      {"frameBytes", m_frame_bytes},
  };
  result.update(report(full));

  // Paced: a fixed rate, a share of what the full load reached, for the delay under normal load.
  if (m_cfg.paced_percent > 0) {
    Phase paced;
    const double full_rate = static_cast<double>(full.seq_hi - full.seq_lo) /
                             (static_cast<double>(full.end_us - full.start_us) / 1e6);
    paced.rate = std::max(1.0, std::round(full_rate * static_cast<double>(m_cfg.paced_percent) / 100.0));
    co_await measure(paced);
    json p = report(paced);
    p["rate"] = paced.rate;
    result["paced"] = p;
  }
  m_phase = nullptr;
  result["emitted"] = m_next_seq;
  result["delivered"] = m_delivered_total;
  result["expected"] = m_next_seq * m_cfg.connections;
  result["dropped"] = m_dropped;
  result["errors"] = m_errors;
  result["otherFrames"] = m_other_frames;
  if (m_errors) result["lastError"] = m_last_error;
  std::cout << result.dump() << std::endl;
  m_ioc.stop();
}

Config parse_args(int argc, char** argv) {
  if (argc != 6) throw std::runtime_error("usage: lumenwick-gateway-load lumenwick|baseline URL N SECONDS SERVER_PID");
  Config cfg;
  std::string kind = argv[1];
  if (kind != "lumenwick" && kind != "baseline") throw std::runtime_error("kind must be lumenwick or baseline");
  cfg.lumenwick = kind == "lumenwick";
  std::string url = argv[2];
  if (url.rfind("http://", 0) != 0) throw std::runtime_error("URL must be http://ADDRESS:PORT");
  cfg.host = url.substr(7);
  if (auto slash = cfg.host.find('/'); slash != std::string::npos) cfg.host.resize(slash);
  auto colon = cfg.host.rfind(':');
  if (colon == std::string::npos) throw std::runtime_error("URL needs a port");
  std::string address = cfg.host.substr(0, colon);
  if (address.size() > 2 && address.front() == '[') address = address.substr(1, address.size() - 2);
  cfg.endpoint = tcp::endpoint(net::ip::make_address(address),
                               static_cast<unsigned short>(std::stoi(cfg.host.substr(colon + 1))));
  cfg.connections = static_cast<std::size_t>(std::stoul(argv[3]));
  cfg.seconds = std::stod(argv[4]);
  cfg.server_pid = std::stoi(argv[5]);
  if (!cfg.connections || cfg.seconds <= 0) throw std::runtime_error("N and SECONDS must be positive");
  cfg.emitters = static_cast<std::size_t>(std::max<std::int64_t>(1, env_int("LW_BENCH_EMITTERS", 4)));
  cfg.window = static_cast<std::uint64_t>(
      std::max<std::int64_t>(1, env_int("LW_BENCH_WINDOW", 16)));
  cfg.rate = static_cast<double>(env_int("LW_BENCH_RATE", 0));
  cfg.paced_percent = env_int("LW_BENCH_PACED_PERCENT", 50);
  cfg.warmup_us = env_int("LW_BENCH_WARMUP_MS", 1000) * 1000;
  cfg.openers = static_cast<std::size_t>(std::max<std::int64_t>(1, env_int("LW_BENCH_OPENERS", 32)));
  cfg.show_frames = env_int("LW_BENCH_SHOW_FRAME", 0) != 0;
  return cfg;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    net::io_context ioc(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO);
    Bench bench(ioc, parse_args(argc, argv));
    net::co_spawn(ioc, bench.run(), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    ioc.run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "lumenwick-gateway-load: " << e.what() << "\n";
    return 1;
  }
}
