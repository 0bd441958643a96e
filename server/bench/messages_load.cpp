// Channel messages under load, against a running lumenwick-server (bench/messages/run.sh starts
// one): the send path (POST accepted per second, delivered as MESSAGE_CREATE to N readers over
// real WebSockets, then the delay from POST to delivery at half that rate) and history (GET of the
// latest 50 over 64 keep-alive connections). Prints figures beside their targets; asserts nothing.
//
// usage: lw_bench_messages URL [URL…]
// With several URLs (servers of one cluster), readers and senders are spread over them in turn.
// environment: LW_BENCH_READERS (100), LW_BENCH_SENDERS (8), LW_BENCH_SECONDS (5),
//              LW_BENCH_HISTORY_CONNECTIONS (64; 0: no history phase),
//              LW_BENCH_FIGURES_OUT (a file for "accepted delivered paced p50 p99", for scripts)
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Steady time has no fixed origin, so a stamp means something only when compared with another from
// the same clock. That holds here because senders and readers share one process.
std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The fallback applies only when the variable is unset. A value of "0" stays 0, which is how the
// history phase is switched off.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

struct Endpoint {
  std::string host, port;
};
// Filled by main before any connection or thread exists and only read afterwards, which is why it
// has no lock.
std::vector<Endpoint> g_nodes;

// Wraps around the list: with three nodes, index 4 gives node 1. The list must not be empty, as
// its size is the divisor.
const Endpoint& node(std::size_t i) { return g_nodes[i % g_nodes.size()]; }

// One keep-alive HTTP connection.
class Http {
 public:
  // The default argument is evaluated at each call, so g_nodes must already be filled. The body
  // runs after all members are built, so open() can use the socket and its context.
  explicit Http(Endpoint to = g_nodes.front()) : m_to(std::move(to)) { open(); }
  std::pair<int, std::string> call(http::verb verb, const std::string& target, const std::string& token = "",
                                   const std::string& body = "") {
    // An idle keep-alive connection may have been closed by the other side, which shows only on
    // the next use. The second attempt runs on a fresh connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
      http::request<http::string_body> req(verb, target, 11);
      req.set(http::field::host, m_to.host + ":" + m_to.port);
      req.keep_alive(true);
      if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
      if (!body.empty()) {
        req.set(http::field::content_type, "application/json");
        req.body() = body;
      }
      // Sets the Content-Length from the body, so it must come after the body has been assigned.
      req.prepare_payload();
      beast::error_code ec;
      http::write(m_socket, req, ec);
      http::response<http::string_body> res;
      if (!ec) http::read(m_socket, m_buf, res, ec);
      if (!ec) {
        // A reply that announces the end of the connection is followed by a reconnect right away,
        // so that the next call does not lose its first attempt.
        if (!res.keep_alive()) open();
        return {static_cast<int>(res.result_int()), res.body()};
      }
      // This also runs after the second failure, so the next call starts on a new connection.
      open();
    }
    // Zero is no HTTP status, so must() and the phase counters all treat it as a failure.
    return {0, ""};
  }

 private:
  // Replaces the socket with a new one. Errors from closing the old socket are ignored, but
  // resolving or connecting throws when it fails.
  void open() {
    beast::error_code ec;
    m_socket.close(ec);
    m_socket = tcp::socket(m_ioc);
    tcp::resolver resolver(m_ioc);
    asio::connect(m_socket, resolver.resolve(m_to.host, m_to.port));
    // Without this, Nagle's algorithm could hold back small writes and add its own delay to the
    // measured times.
    m_socket.set_option(tcp::no_delay(true));
    // Bytes left from the old connection would otherwise be parsed as the start of the next
    // response.
    m_buf.clear();
  }
  Endpoint m_to;
  // Must be declared before the socket, which is constructed from it and must be destroyed first.
  asio::io_context m_ioc;
  tcp::socket m_socket{m_ioc};
  beast::flat_buffer m_buf;
};

// For setup steps that the run cannot do without: any other status prints the reply and ends the
// process. A body that is not JSON gives a discarded value instead of an exception.
json must(std::pair<int, std::string> r, int status, const char* what) {
  if (r.first != status) {
    std::fprintf(stderr, "%s: %d %s\n", what, r.first, r.second.c_str());
    std::exit(1);
  }
  return json::parse(r.second, nullptr, false);
}

// The name must still be free on the server, because any status but 201 ends the run.
std::string register_user(Http& h, const std::string& name) {
  auto body = json{{"username", name}, {"email", name + "@bench.invalid"}, {"password", "motdepasse-bench"}};
  return must(h.call(http::verb::post, "/api/auth/register", "", body.dump()), 201,
              "register")["access_token"];
}

// Delays of the deliveries seen by every reader, in microseconds.
struct Deliveries {
  std::atomic<long> count{0};
  // Guards delays, which the reader threads append to and send_phase clears and reads.
  std::mutex mutex;
  std::vector<std::int64_t> delays;
  bool keep = false;
};

// One WebSocket session with its own context and thread. The constructor connects and completes
// the handshake before it returns, and start() then begins reading. stop() must be called before a
// started reader is destroyed, since destroying a joinable thread ends the program. The Deliveries
// object is held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const std::string& ticket, Deliveries& out, const Endpoint& to) : m_out(out) {
    tcp::resolver resolver(m_ioc);
    asio::connect(m_ws.next_layer(), resolver.resolve(to.host, to.port));
    m_ws.next_layer().set_option(tcp::no_delay(true));
    m_ws.handshake(to.host + ":" + to.port, "/ws?ticket=" + ticket);
  }
  void start() {
    m_thread = std::thread([this] { loop(); });
  }
  void stop() {
    beast::error_code ec;
    // Shutting down both directions makes the blocked read in loop() fail, which ends the thread.
    // Without it the join would wait for as long as the connection stayed open.
    m_ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void loop() {
    std::vector<std::int64_t> mine;
    beast::flat_buffer buf;
    for (;;) {
      beast::error_code ec;
      m_ws.read(buf, ec);
      if (ec) break;
      auto text = beast::buffers_to_string(buf.data());
      // The read appends to the buffer, so what has been handled must be removed or the next text
      // would begin with this message.
      buf.consume(buf.size());
      // Only the stamp is looked at: "content":"t:<µs>".
      auto at = text.find("\"content\":\"t:");
      // Other events, and messages without a stamp, are not counted.
      if (text.find("\"MESSAGE_CREATE\"") == std::string::npos || at == std::string::npos) continue;
      // 13 is the length of "content":"t: with its three quotes, so the number starts there. atoll
      // stops at the closing quote.
      auto delay = now_us() - std::atoll(text.c_str() + at + 13);
      // The count is a bare tally and publishes no other data, so relaxed ordering is enough.
      m_out.count.fetch_add(1, std::memory_order_relaxed);
      // While keep is off the lock is not taken, so at full speed a delivery costs the reader no
      // more than the counter.
      if (m_out.keep) {
        std::lock_guard lock(m_out.mutex);
        m_out.delays.push_back(delay);
      }
    }
  }
  Deliveries& m_out;
  asio::io_context m_ioc;
  websocket::stream<tcp::socket> m_ws{m_ioc};
  std::thread m_thread;
};

// Takes a copy so that sorting leaves the caller's list alone. The index is p * (n - 1) rounded
// down: for 200 values and p = 0.99 it is 197.01, so v[197]. Input is in microseconds, the result
// in milliseconds, and an empty list gives 0.
double percentile(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return static_cast<double>(v[i]) / 1000.0;
}

struct SendFigures {
  double accepted_per_s = 0, delivered_per_s = 0, p50_ms = 0, p99_ms = 0;
  long refused = 0;
};

// Senders post for `seconds`, as fast as they can (rate 0) or at `rate` messages per second in all.
SendFigures send_phase(const std::vector<std::string>& tokens, const std::string& path, int readers,
                       int seconds, double rate, Deliveries& d) {
  const int senders = static_cast<int>(tokens.size());
  {
    std::lock_guard lock(d.mutex);
    d.delays.clear();
  }
  d.keep = rate > 0;
  d.count = 0;
  std::atomic<long> accepted{0}, refused{0};
  auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < senders; ++i)
    threads.emplace_back([&, i] {
      // Each sender has its own connection, spread over the nodes by its index, because an Http
      // object handles one call at a time.
      Http h(node(static_cast<std::size_t>(i)));
      // The rate is for all senders together, so each one waits senders / rate seconds between
      // posts: 8 senders at 2000 per second gives 4000 µs.
      auto interval = rate > 0 ? std::chrono::microseconds(static_cast<long>(1e6 * senders / rate))
                               : std::chrono::microseconds(0);
      // Shifts each sender by its share of the interval so that they do not post in step. With
      // 4000 µs and 8 senders, sender 3 starts at 1500 µs and the group posts every 500 µs.
      auto next = start + std::chrono::microseconds(static_cast<long>(interval.count() * i / senders));
      while (Clock::now() < end) {
        if (rate > 0) {
          // Waits for a planned time and not for a fixed pause, so a slow reply is caught up
          // afterwards and the average rate holds.
          std::this_thread::sleep_until(next);
          next += interval;
        }
        // The stamp is taken after the wait and just before the POST, so the pacing does not count
        // as delay.
        auto body = json{{"content", "t:" + std::to_string(now_us())}}.dump();
        auto r = h.call(http::verb::post, path, tokens[static_cast<std::size_t>(i)], body);
        (r.first == 201 ? accepted : refused)++;
      }
    });
  // The counters are final only once all senders have ended.
  for (auto& t : threads) t.join();
  // Taken before the wait for late deliveries, so that wait does not lower the accepted rate.
  const double sent_s = std::chrono::duration<double>(Clock::now() - start).count();
  // What is on its way still counts, for up to 5 s.
  const long expected = accepted.load() * readers;
  auto wait_until = Clock::now() + std::chrono::seconds(5);
  // Each accepted message should reach each reader, so 1000 messages and 100 readers make 100000
  // deliveries. The time limit keeps a lost delivery from blocking the run.
  while (d.count.load() < expected && Clock::now() < wait_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double all_s = std::chrono::duration<double>(Clock::now() - start).count();
  SendFigures f;
  f.accepted_per_s = static_cast<double>(accepted.load()) / sent_s;
  // Dividing by the readers gives messages that reached everyone: 2500000 deliveries to 100
  // readers in 5 s is 5000 per second. The time includes the wait above.
  f.delivered_per_s = static_cast<double>(d.count.load()) / readers / all_s;
  f.refused = refused.load();
  // The readers are still running and may add delays, so the lock is held while both percentiles
  // copy the list.
  std::lock_guard lock(d.mutex);
  f.p50_ms = percentile(d.delays, 0.50);
  f.p99_ms = percentile(d.delays, 0.99);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lw_bench_messages http://HOST:PORT [http://HOST:PORT…]\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::string url = argv[i];
    auto hostport = url.substr(url.find("//") + 2);
    g_nodes.push_back({hostport.substr(0, hostport.find(':')), hostport.substr(hostport.find(':') + 1)});
  }
  const int readers = env_int("LW_BENCH_READERS", 100);
  const int senders = env_int("LW_BENCH_SENDERS", 8);
  const int seconds = env_int("LW_BENCH_SECONDS", 5);
  const int history_connections = env_int("LW_BENCH_HISTORY_CONNECTIONS", 64);

  // Built only now, since it connects to the first entry of g_nodes. All registrations and the
  // channel setup go through it.
  Http h;
  auto owner = register_user(h, "owner");
  auto server =
      must(h.call(http::verb::post, "/api/servers", owner, json{{"name", "Bench"}}.dump()), 201, "server");
  std::string server_id = server["id"];
  auto detail = must(h.call(http::verb::get, "/api/servers/" + server_id, owner), 200, "detail");
  // Relies on a new server coming with at least one channel.
  std::string channel_id = detail["channels"][0]["id"];
  auto invite = must(
      h.call(http::verb::post, "/api/servers/" + server_id + "/invites", owner, json{{"max_age", 0}}.dump()),
      201, "invite");
  std::string code = invite["code"];
  const std::string path = "/api/servers/" + server_id + "/channels/" + channel_id + "/messages";

  std::fprintf(stderr, "registering %d readers…\n", readers);
  std::vector<std::string> reader_tokens;
  // Accounts are created one at a time over a single connection. Each one joins the server, so its
  // session should receive what is posted in the channel.
  for (int i = 0; i < readers; ++i) {
    auto t = register_user(h, "reader" + std::to_string(i));
    must(h.call(http::verb::post, "/api/servers/join/" + code, t, "{}"), 200, "join");
    reader_tokens.push_back(t);
  }
  // Senders are readers too, as in a real channel: each sender's own sessions hear its messages.
  std::vector<std::string> sender_tokens(reader_tokens.begin(),
                                         reader_tokens.begin() + std::min(senders, readers));

  // Declared before the readers, so it is destroyed after them; they hold a reference to it.
  Deliveries d;
  std::vector<std::unique_ptr<Reader>> sockets;
  std::vector<std::unique_ptr<Http>> to_node;
  // One connection for each node, so that a reader's ticket is requested from the same node it
  // then connects to. Both choices use i modulo the number of nodes.
  for (const auto& e : g_nodes) to_node.push_back(std::make_unique<Http>(e));
  for (std::size_t i = 0; i < reader_tokens.size(); ++i) {
    auto& via = *to_node[i % to_node.size()];
    auto ticket = must(via.call(http::verb::post, "/api/auth/ws-ticket", reader_tokens[i], "{}"), 200,
                       "ticket")["ticket"];
    sockets.push_back(std::make_unique<Reader>(ticket.get<std::string>(), d, node(i)));
    sockets.back()->start();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // A short warm-up, then the full rate, then half of it.
  send_phase(sender_tokens, path, readers, 1, 0, d);
  auto full = send_phase(sender_tokens, path, readers, seconds, 0, d);
  // Needs the full-speed result first: 6000 accepted per second gives a pace of 3000. Below
  // saturation the delays reflect delivery and not a growing queue.
  auto paced = send_phase(sender_tokens, path, readers, seconds, full.accepted_per_s / 2, d);
  // The readers end before the history phase, so their threads take no part in it, and before
  // their destructors run.
  for (auto& s : sockets) s->stop();

  // History: the latest 50, over keep-alive connections; or by another load tool (wrk) when the
  // script asks for the request to make.
  std::atomic<long> requests{0}, failures{0};
  std::vector<std::int64_t> latencies;
  double history_s = 0;
  const char* history_out = std::getenv("LW_BENCH_HISTORY_OUT");
  if (history_connections <= 0) {
    // no history phase
  } else if (history_out) {
    std::FILE* f = std::fopen(history_out, "w");
    if (!f) {
      std::fprintf(stderr, "cannot write %s\n", history_out);
      return 1;
    }
    // Writes the path and then a reader's token, one on each line, for the outside tool to build
    // its request from.
    std::fprintf(f, "%s\n%s\n", path.c_str(), reader_tokens.front().c_str());
    std::fclose(f);
  } else {
    std::mutex mutex;
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < history_connections; ++i)
      threads.emplace_back([&, i] {
        // Uses the default endpoint, so with several URLs the history figures are those of the
        // first node alone.
        Http c;
        // Latencies stay local to the thread and are merged once at the end, so the timed loop
        // takes no shared lock.
        std::vector<std::int64_t> mine;
        // Connections may outnumber readers, so tokens are reused: with 10 readers, connection 12
        // takes token 2.
        const auto& token = reader_tokens[static_cast<std::size_t>(i) % reader_tokens.size()];
        while (Clock::now() < end) {
          auto t0 = now_us();
          auto r = c.call(http::verb::get, path, token);
          // Failed requests are timed as well, so they count in the percentiles but not in the
          // request rate.
          mine.push_back(now_us() - t0);
          (r.first == 200 ? requests : failures)++;
        }
        std::lock_guard lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    for (auto& t : threads) t.join();
    history_s = std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::printf("%-46s %14s %14s\n", "", "measured", "target");
  std::printf("%-46s %14.0f %14s\n", "POST accepted /s (as fast as possible)", full.accepted_per_s,
              ">= 5000");
  std::printf("%-46s %14.0f %14s\n",
              ("messages delivered to all " + std::to_string(readers) + " readers /s").c_str(),
              full.delivered_per_s, ">= 5000");
  std::printf("%-46s %14.0f %14s\n", "paced rate (half the accepted rate) /s", paced.accepted_per_s, "");
  std::printf("%-46s %14.1f %14s\n", "POST -> delivery p50 ms (paced)", paced.p50_ms, "");
  std::printf("%-46s %14.1f %14s\n", "POST -> delivery p99 ms (paced)", paced.p99_ms, "< 50");
  // Matches the condition under which the requests above were made; otherwise history_s would
  // still be 0 and used as a divisor.
  if (!history_out && history_connections > 0) {
    std::printf(
        "%-46s %14.0f %14s\n",
        ("history GET latest 50 req/s (" + std::to_string(history_connections) + " connections)").c_str(),
        static_cast<double>(requests.load()) / history_s, ">= 10000");
    std::printf("%-46s %14.1f %14s\n", "history p50 ms", percentile(latencies, 0.50), "");
    std::printf("%-46s %14.1f %14s\n", "history p99 ms", percentile(latencies, 0.99), "<= 10");
  }
  if (full.refused || paced.refused || failures)
    std::printf("refused: %ld POST (full), %ld POST (paced), %ld GET\n", full.refused, paced.refused,
                failures.load());
  if (const char* figures = std::getenv("LW_BENCH_FIGURES_OUT")) {
    if (std::FILE* f = std::fopen(figures, "w")) {
      std::fprintf(f, "%.1f %.1f %.1f %.2f %.2f\n", full.accepted_per_s, full.delivered_per_s,
                   paced.accepted_per_s, paced.p50_ms, paced.p99_ms);
      std::fclose(f);
    }
  }
  std::fflush(stdout);
  return 0;
}
