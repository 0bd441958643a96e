#include "net/ws_session.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "api/origins.h"
#include "net/ws_frames.h"
#include "util/text.h"

namespace lw::net {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One write carries at most this many queued frames.
constexpr int k_max_iov = 64;
// A thread that keeps finding new frames hands the rest to the connection's own thread after
// this many writes, so one busy connection cannot hold a publisher.
constexpr int k_max_rounds = 8;
// After our close frame, the client has this long to answer before the socket is cut.
constexpr auto k_close_grace = std::chrono::seconds(5);

using Clock = std::chrono::steady_clock;

// Writes go straight to the socket from whichever thread queued a frame (non-blocking sends,
// one sendmsg for everything queued); only a full socket buffer makes the connection's strand
// wait for room. Reads, time-outs and the end of the connection run on the strand.
class WsSession final : public gateway::Peer, public std::enable_shared_from_this<WsSession> {
 public:
  // The user's socket is already reserved in the hub; the session gives it back when it ends.
  WsSession(GatewayContext& ctx, tcp::socket&& socket, gateway::TicketHolder holder,
            std::shared_ptr<void> slot)
      : m_ctx(ctx),
        m_socket(std::move(socket)),
        m_timer(m_socket.get_executor()),
        m_holder(holder),
        m_slot(std::move(slot)),
        m_reader(ctx.limits.max_frame_bytes) {}

  ~WsSession() override {
    if (m_id) m_ctx.hub.detach(m_id);
    m_ctx.hub.release_socket(m_holder.user_id);
  }

  void start(std::string upgrade_answer) {
    beast::error_code ec;
    m_socket.non_blocking(true, ec);
    m_fd = m_socket.native_handle();
    m_last_read = Clock::now();
    if (enqueue(ws::raw(std::move(upgrade_answer))) == Queued::Flush) flush();
    m_id = m_ctx.hub.attach(shared_from_this(), m_holder.user_id, m_holder.session_id);
    // A session revoked after the ticket was redeemed but before the attach had no socket to close.
    if (!m_ctx.tickets.session_alive(m_holder.session_id)) close();
    asio::dispatch(m_socket.get_executor(), [self = shared_from_this()] {
      self->arm_timer();
      self->wait_readable();
    });
  }

  Queued enqueue(const gateway::Frame& frame) override {
    std::lock_guard lock(m_mutex);
    if (m_closing || m_dead) return Queued::Pending;  // on its way out; nothing to report
    // Frames in a send that has not returned are the kernel's already: only those still waiting
    // count against the limit, or a reader that keeps up could be taken for one that does not.
    if (m_queue.size() - m_in_flight >= m_ctx.limits.max_queue_frames ||
        m_queued_bytes - m_in_flight_bytes + frame->wire.size() > m_ctx.limits.max_queue_bytes)
      return Queued::Full;
    m_queued_bytes += frame->wire.size();
    m_queue.push_back(frame);
    if (m_writer) return Queued::Pending;
    m_writer = true;
    return Queued::Flush;
  }

  void flush() override {
    for (int round = 0;; ++round) {
      if (round == k_max_rounds) {
        asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->flush(); });
        return;
      }
      iovec iov[k_max_iov];
      int count = 0;
      {
        std::lock_guard lock(m_mutex);
        if (m_dead || m_queue.empty()) {
          drop_queue_locked();
          m_writer = false;
          return;
        }
        std::size_t skip = m_front_sent;
        m_in_flight_bytes = 0;
        for (const auto& f : m_queue) {
          if (count == k_max_iov) break;
          iov[count].iov_base = const_cast<char*>(f->wire.data() + skip);
          iov[count].iov_len = f->wire.size() - skip;
          m_in_flight_bytes += f->wire.size();
          skip = 0;
          ++count;
        }
        // These stay queued (and alive) until the send returns, whatever else happens meanwhile.
        m_in_flight = static_cast<std::size_t>(count);
      }
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = static_cast<std::size_t>(count);
      const ssize_t sent = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The writer role stays taken until the strand finds room.
        asio::post(m_socket.get_executor(), [self = shared_from_this()] {
          self->m_socket.async_wait(tcp::socket::wait_write, [self](beast::error_code) { self->flush(); });
        });
        return;
      }
      if (sent < 0) {
        {
          std::lock_guard lock(m_mutex);
          m_in_flight = 0;
          m_in_flight_bytes = 0;
          m_dead = true;
          drop_queue_locked();
          m_writer = false;
        }
        cut();
        return;
      }
      if (consume(static_cast<std::size_t>(sent))) after_close_sent();
    }
  }

  void close() override { start_close(ws::GoingAway); }

 private:
  // Called with the lock held, by the writer, with nothing in flight.
  void drop_queue_locked() {
    m_queue.clear();
    m_queued_bytes = 0;
    m_front_sent = 0;
  }

  // Takes `sent` bytes off the queue; true when our close frame has just gone out whole.
  bool consume(std::size_t sent) {
    std::lock_guard lock(m_mutex);
    m_in_flight = 0;
    m_in_flight_bytes = 0;
    bool close_done = false;
    while (sent > 0 && !m_queue.empty()) {
      const gateway::Frame& front = m_queue.front();
      const std::size_t left = front->wire.size() - m_front_sent;
      if (sent < left) {
        m_front_sent += sent;
        break;
      }
      sent -= left;
      close_done = close_done || front == m_close_frame;
      m_queued_bytes -= front->wire.size();
      m_front_sent = 0;
      m_queue.pop_front();
    }
    return close_done;
  }

  void start_close(std::uint16_t code) {
    bool claim = false;
    {
      std::lock_guard lock(m_mutex);
      if (m_closing || m_dead) return;
      m_closing = true;
      // Frames being sent right now, or half written, must stay: the client would read garbage.
      std::size_t keep = std::max<std::size_t>(m_in_flight, m_front_sent > 0 ? 1 : 0);
      while (m_queue.size() > keep) {
        m_queued_bytes -= m_queue.back()->wire.size();
        m_queue.pop_back();
      }
      m_close_frame = ws::encode_close(code);
      m_queue.push_back(m_close_frame);
      m_queued_bytes += m_close_frame->wire.size();
      claim = !m_writer;
      m_writer = m_writer || claim;
    }
    // A client that never answers, or never reads, is cut off after a grace period.
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
      self->m_close_deadline = Clock::now() + k_close_grace;
      self->arm_timer();
    });
    if (claim) flush();
  }

  void after_close_sent() {
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
      self->m_close_sent = true;
      if (self->m_peer_closed) self->cut();
    });
  }

  // Ends the connection at the socket: pending reads finish and the session goes away. The
  // descriptor itself stays open until then, so no other thread can write to a reused one.
  void cut() { ::shutdown(m_fd, SHUT_RDWR); }

  Clock::time_point deadline() const {
    auto idle = m_last_read + std::chrono::seconds(m_ctx.limits.idle_timeout_s);
    return m_close_deadline ? std::min(idle, *m_close_deadline) : idle;
  }

  void arm_timer() {
    if (m_read_done) return;
    m_timer.expires_at(deadline());
    m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->m_read_done) return;
      if (Clock::now() >= self->deadline())
        self->cut();
      else
        self->arm_timer();
    });
  }

  void wait_readable() {
    m_socket.async_wait(tcp::socket::wait_read,
                        [self = shared_from_this()](beast::error_code ec) { self->on_readable(ec); });
  }

  void on_readable(beast::error_code ec) {
    if (ec) return end_reading();
    thread_local std::uint8_t buffer[16 * 1024];
    for (int i = 0; i < 4; ++i) {
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return end_reading();
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return end_reading();
      }
      m_last_read = Clock::now();
      process(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    }
    wait_readable();
  }

  void process(const std::uint8_t* data, std::size_t size) {
    std::optional<ws::Incoming> item;
    while (size > 0 && !m_peer_closed && !m_reader.failed()) {
      const std::size_t used = m_reader.feed(data, size, item);
      data += used;
      size -= used;
      if (m_reader.failed()) {
        // Nothing more is read from a client that broke the protocol: hang up once told.
        m_peer_closed = true;
        start_close(ws::ProtocolError);
        return;
      }
      if (item) handle(*item);
    }
  }

  void handle(const ws::Incoming& item) {
    switch (item.kind) {
      case ws::Incoming::Kind::Text:
        m_ctx.hub.on_text(m_id, item.payload);
        break;
      case ws::Incoming::Kind::Rejected:
        m_ctx.hub.on_bad_frame(m_id);
        break;
      case ws::Incoming::Kind::Ping:
        if (enqueue(ws::encode(ws::Pong, item.payload)) == Queued::Flush) flush();
        break;
      case ws::Incoming::Kind::Pong:
        break;
      case ws::Incoming::Kind::Close:
        m_peer_closed = true;
        if (m_close_sent) {
          cut();
        } else {
          const bool echo = item.close_code >= 1000 && item.close_code < 5000 && item.close_code != 1005 &&
                            item.close_code != 1006 && item.close_code != 1015;
          start_close(echo ? item.close_code : std::uint16_t{ws::Normal});
        }
        break;
    }
  }

  void end_reading() {
    m_read_done = true;
    m_timer.cancel();
    {
      std::lock_guard lock(m_mutex);
      m_dead = true;
    }
    cut();
  }

  GatewayContext& m_ctx;
  tcp::socket m_socket;
  asio::steady_timer m_timer;
  gateway::TicketHolder m_holder;
  std::shared_ptr<void> m_slot;
  int m_fd = -1;
  std::uint64_t m_id = 0;

  // Strand only.
  ws::FrameReader m_reader;
  Clock::time_point m_last_read;
  std::optional<Clock::time_point> m_close_deadline;
  bool m_peer_closed = false;
  bool m_close_sent = false;
  bool m_read_done = false;

  std::mutex m_mutex;
  std::deque<gateway::Frame> m_queue;
  std::size_t m_front_sent = 0;  // bytes of the front frame already written
  std::size_t m_in_flight = 0;   // front frames handed to a send that has not returned
  std::size_t m_in_flight_bytes = 0;
  std::size_t m_queued_bytes = 0;
  gateway::Frame m_close_frame;
  bool m_writer = false;   // a thread is writing, or the strand waits for room on its behalf
  bool m_closing = false;  // our close frame is queued: nothing else is accepted
  bool m_dead = false;     // the socket is gone
};

// The connection keeps its slot while the refusal is written.
void refuse(beast::tcp_stream&& stream, std::shared_ptr<void> slot, http::status status, unsigned version,
            std::string_view text, bool ask_version = false) {
  auto s = std::make_shared<beast::tcp_stream>(std::move(stream));
  auto res = std::make_shared<http::response<http::string_body>>(status, version);
  res->set(http::field::content_type, "application/json");
  res->set(http::field::cache_control, "no-store");
  if (ask_version) res->set(http::field::sec_websocket_version, "13");
  res->body() = nlohmann::json{{"error", text}}.dump();
  res->keep_alive(false);
  res->prepare_payload();
  s->expires_after(std::chrono::seconds(10));
  http::async_write(*s, *res, [s, res, slot = std::move(slot)](beast::error_code, std::size_t) {
    beast::error_code ignored;
    s->socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace

std::string ticket_from_target(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  return query_value(target.substr(q + 1), "ticket").value_or("");
}

void accept_gateway(GatewayContext& ctx, beast::tcp_stream&& stream, http::request<http::string_body>&& req,
                    const std::string& /*remote_ip*/, std::shared_ptr<void> slot) {
  const auto sv = [](beast::string_view v) { return std::string_view(v.data(), v.size()); };
  // A malformed upgrade is answered before the ticket is spent.
  if (req.method() != http::verb::get || req.version() < 11)
    return refuse(std::move(stream), slot, http::status::bad_request, req.version(),
                  "Demande WebSocket invalide");
  if (sv(req[http::field::sec_websocket_version]) != "13")
    return refuse(std::move(stream), slot, http::status::upgrade_required, req.version(),
                  "Version de WebSocket non prise en charge", true);
  const std::string key(sv(req[http::field::sec_websocket_key]));
  if (!ws::valid_client_key(key))
    return refuse(std::move(stream), slot, http::status::bad_request, req.version(),
                  "Demande WebSocket invalide");

  std::string_view origin = sv(req[http::field::origin]);
  if (!origin.empty()) {
    if (!api::origin_admitted(ctx.public_origin, ctx.allowed_origins, origin, sv(req[http::field::host])))
      return refuse(std::move(stream), slot, http::status::forbidden, req.version(), "Origine refusée");
  }
  auto holder = ctx.tickets.redeem(ticket_from_target(sv(req.target())), ctx.clock.now_ms());
  if (!holder)
    return refuse(std::move(stream), slot, http::status::unauthorized, req.version(),
                  "Ticket invalide ou expiré");
  // Checked last, so that only a user's own sockets count against them; the ticket is spent.
  if (!ctx.hub.reserve_socket(holder->user_id, ctx.limits.max_sockets_per_user))
    return refuse(std::move(stream), slot, http::status::too_many_requests, req.version(),
                  "Trop de connexions temps réel ouvertes pour ce compte (" +
                      std::to_string(ctx.limits.max_sockets_per_user) +
                      " au plus) : fermez un onglet ou une fenêtre");

  std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\n"
      "Upgrade: websocket\r\n"
      "Connection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      ws::accept_key(key) + "\r\n\r\n";
  std::make_shared<WsSession>(ctx, stream.release_socket(), *holder, std::move(slot))
      ->start(std::move(answer));
}

}  // namespace lw::net
