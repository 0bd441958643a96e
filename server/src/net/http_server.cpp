/*
 * Runs the listening port on one io_context shared by several network threads, with two thread
 * pools beside it for work that would block them. Each accepted socket must get a per-address slot
 * before it becomes an HttpSession; without one it receives a canned 503. Periodic timers tick on
 * the network threads but run their tasks on the worker pool. Callers listen first, then run,
 * which blocks until the io_context stops; stopping is itself posted there, with an optional hook
 * and a short delay before the end.
 */
#include "net/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "net/connection_slots.h"
#include "net/http_session.h"

namespace lw::net {

// Link previews wait on other hosts; this many may wait at once.
constexpr std::size_t k_outbound_threads = 4;

namespace {

// A connection past its address's cap gets this and is closed at once, before any of it is read.
void refuse_busy(tcp::socket& s) {
  static const std::string answer = [] {
    const std::string body = R"({"error":"Trop de connexions ouvertes depuis cette adresse"})";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
           "Retry-After: 5\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  beast::error_code ec;
  // Non-blocking, so a slow peer cannot hold up the network thread; errors are ignored because the
  // socket closes anyway.
  s.non_blocking(true, ec);
  s.send(asio::buffer(answer), 0, ec);
  s.shutdown(tcp::socket::shutdown_both, ec);
  s.close(ec);
}

}  // namespace

long raise_open_file_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  // A process may raise its soft limit up to the hard one without privileges. If that fails, lim
  // keeps the old value and that is what is returned.
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return lim.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(lim.rlim_cur);
}

namespace {
// A task run on the worker pool every period; a run still going when the next is due is not doubled.
struct Periodic {
  Periodic(asio::io_context& ioc, asio::thread_pool& pool, std::chrono::milliseconds period,
           std::function<void()> fn)
      : timer(ioc), pool(pool), period(period), fn(std::move(fn)) {}
  void arm() {
    timer.expires_after(period);
    timer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      // exchange returns the previous value, so a tick that finds a run in progress is dropped,
      // not queued. With a 1 s period and a 2.5 s run, the next two ticks are skipped and the
      // third starts a new run.
      if (!running.exchange(true))
        asio::post(pool, [this] {
          fn();
          running = false;
        });
      arm();
    });
  }
  asio::steady_timer timer;
  asio::thread_pool& pool;
  std::chrono::milliseconds period;
  std::function<void()> fn;
  std::atomic<bool> running{false};
};
}  // namespace

struct HttpServer::Impl {
  // The clamped member, not the parameter, sizes ioc, so io_threads must stay declared before it.
  // ioc must likewise precede the acceptor and timers built on it, which are then destroyed first.
  Impl(api::App& app, int io_threads, int workers)
      : io_threads(io_threads < 1 ? 1 : io_threads),
        ioc(this->io_threads),
        pool(static_cast<std::size_t>(workers < 1 ? 1 : workers)),
        outbound(k_outbound_threads),
        acceptor(ioc),
        retry_timer(ioc),
        slots(app.services().config.max_connections_per_address),
        shared{app, pool, outbound, {}} {}

  void do_accept() {
    // Each connection gets its own strand, so its handlers never overlap although several threads
    // run ioc.
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or the like: the pending connection stays queued, so accepting
        // again at once would spin. Wait a little; the condition may pass.
        retry_timer.expires_after(std::chrono::milliseconds(50));
        retry_timer.async_wait([this](beast::error_code wait_ec) {
          if (!wait_ec) do_accept();
        });
        return;
      }
      beast::error_code addr_ec;
      auto remote = s.remote_endpoint(addr_ec);
      // The peer may already be gone, leaving no address to count; that socket is refused like one
      // over the cap.
      auto slot = addr_ec ? nullptr : take_slot(remote.address().to_string());
      if (!slot) {
        refuse_busy(s);
      } else {
        // Gateway frames and API answers are small: never hold them back for a delayed ACK.
        beast::error_code ignored;
        s.set_option(tcp::no_delay(true), ignored);
        // Nothing here keeps the session: its pending handlers hold the shared_ptr, and the slot
        // lives with it.
        std::make_shared<HttpSession>(std::move(s), shared, std::move(slot))->run();
      }
      do_accept();
    });
  }

  // A trusted proxy carries everyone's connections: it is not held to one client's cap.
  std::shared_ptr<void> take_slot(const std::string& address) {
    const auto& trusted = shared.app.services().config.trusted_proxies;
    // An uncounted dummy token, since null would mean refusal to the caller.
    if (std::find(trusted.begin(), trusted.end(), address) != trusted.end()) return std::make_shared<int>(0);
    return slots.take(address);
  }

  int io_threads;
  asio::io_context ioc;
  asio::thread_pool pool;
  asio::thread_pool outbound;
  tcp::acceptor acceptor;
  asio::steady_timer retry_timer;
  ConnectionSlots slots;
  SharedState shared;
  std::function<void()> before_stop;
  std::optional<asio::signal_set> signals;
  std::vector<std::unique_ptr<Periodic>> periodic;
};

HttpServer::HttpServer(api::App& app, int io_threads, int workers)
    : m(std::make_unique<Impl>(app, io_threads, workers)) {}

// stop() only queues its work; the joins wait for pool tasks that still refer to this object's
// members.
HttpServer::~HttpServer() {
  stop();
  m->pool.join();
  m->outbound.join();
}

Result<std::string> HttpServer::listen(const std::string& host, unsigned short port) {
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return Error{"invalid listen address " + host};
  tcp::endpoint ep(address, port);
  m->acceptor.open(ep.protocol(), ec);
  // Each step runs only if the previous ones succeeded, so ec holds the first failure.
  if (!ec) m->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m->acceptor.bind(ep, ec);
  if (!ec) m->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error{"cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message()};
  auto bound = m->acceptor.local_endpoint();
  m->shared.app.allow_listen_address(bound.address().to_string(), bound.port());
  m->do_accept();
  std::string addr = bound.address().to_string();
  // Brackets keep the port apart from an IPv6 address: ::1 on 8080 gives [::1]:8080.
  if (bound.address().is_v6()) addr = "[" + addr + "]";
  return addr + ":" + std::to_string(bound.port());
}

void HttpServer::stop_on_signals() {
  if (m->signals) return;
  m->signals.emplace(m->ioc, SIGINT, SIGTERM);
  m->signals->async_wait([this](beast::error_code ec, int) {
    if (!ec) stop();
  });
}

void HttpServer::run(bool handle_signals) {
  if (handle_signals) stop_on_signals();
  std::vector<std::thread> threads;
  // The calling thread is a network thread too, so 4 io_threads means 3 started here.
  for (int i = 1; i < m->io_threads; ++i) threads.emplace_back([this] { m->ioc.run(); });
  m->ioc.run();
  for (auto& t : threads) t.join();
}

SharedState& HttpServer::shared_state() { return m->shared; }

void HttpServer::every(std::chrono::milliseconds period, std::function<void()> fn) {
  // Held by pointer because the timer handler captures the Periodic's address, which must survive
  // growth of the vector.
  auto& p = *m->periodic.emplace_back(std::make_unique<Periodic>(m->ioc, m->pool, period, std::move(fn)));
  p.arm();
}

void HttpServer::post_network(std::function<void()> fn) { asio::post(m->ioc, std::move(fn)); }

void HttpServer::set_before_stop(std::function<void()> fn) { m->before_stop = std::move(fn); }

void HttpServer::stop() {
  asio::post(m->ioc, [this] {
    beast::error_code ec;
    m->acceptor.close(ec);
    m->retry_timer.cancel();
    for (auto& p : m->periodic) p->timer.cancel();
    if (!m->before_stop) {
      m->ioc.stop();
      return;
    }
    // Taken out so the hook runs once; a second stop() during the delay finds none and ends ioc at
    // once.
    auto fn = std::exchange(m->before_stop, nullptr);
    fn();
    // ioc keeps running for 300 ms so queued writes can leave. The handler owns the timer, which
    // would otherwise be destroyed, and its wait cancelled, on return.
    auto timer = std::make_shared<asio::steady_timer>(m->ioc, std::chrono::milliseconds(300));
    timer->async_wait([this, timer](beast::error_code) { m->ioc.stop(); });
  });
}

}  // namespace lw::net
