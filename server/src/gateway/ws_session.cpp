/*
 * Carries one WebSocket connection from the upgrade request to its end. accept_gateway checks the
 * origin, spends the ticket and starts a session, which joins the hub once the handshake succeeds.
 * A read loop then hands complete text messages to the hub, while outgoing frames from any thread
 * pass through a mutex-guarded queue to a single writer on the stream's executor. Pending
 * operations hold the shared pointers that keep the session alive, and its destructor leaves the
 * hub.
 */
#include "gateway/ws_session.h"

#include <deque>
#include <mutex>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include "util/text.h"

namespace lw::gateway {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// The page's own origin, as the browser would name it, from the Host header.
bool same_origin(std::string_view origin, std::string_view host) {
  return origin == "http://" + std::string(host) || origin == "https://" + std::string(host);
}

class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(GatewayContext& ctx, beast::tcp_stream&& stream, TicketHolder holder)
      : m_ctx(ctx), m_ws(std::move(stream)), m_holder(holder) {}

  ~WsSession() override {
    // Hub ids start at 1, so 0 means the session was never attached and there is nothing to
    // detach.
    if (m_id) m_ctx.hub.detach(m_id);
  }

  void run(http::request<http::string_body> req) {
    // The websocket stream's own timeouts replace the TCP stream's timer; the two must not run
    // together.
    beast::get_lowest_layer(m_ws).expires_never();
    websocket::stream_base::timeout opt{};
    opt.handshake_timeout = std::chrono::seconds(30);
    opt.idle_timeout = std::chrono::seconds(m_ctx.limits.idle_timeout_s);
    // No pings of ours: a connection counts as alive only while its client speaks.
    opt.keep_alive_pings = false;
    m_ws.set_option(opt);
    // Sixteen times the real limit: with a limit of 1000 bytes, a 5000-byte message is drained and
    // counted as a bad frame by on_read, whereas one above 16000 fails the read and ends the
    // session.
    m_ws.read_message_max(m_ctx.limits.max_frame_bytes * 16);
    m_ws.auto_fragment(false);
    m_ws.async_accept(req, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
  }

  bool enqueue(Frame frame) override {
    {
      std::lock_guard lock(m_mutex);
      if (m_closing) return true;  // already on its way out; nothing to report
      // The frame being written stays in the queue and still counts. With 900 bytes queued and a
      // cap of 1000, a frame of 100 fits and one of 101 doesn't.
      if (m_queue.size() >= m_ctx.limits.max_queue_frames ||
          m_queued_bytes + frame->size() > m_ctx.limits.max_queue_bytes)
        return false;
      m_queued_bytes += frame->size();
      m_queue.push_back(std::move(frame));
      // A running writer picks the new frame up itself; Beast allows just one write at a time.
      if (m_writing) return true;
      m_writing = true;
    }
    net::post(m_ws.get_executor(), [self = shared_from_this()] { self->write_next(); });
    return true;
  }

  void close() override {
    {
      std::lock_guard lock(m_mutex);
      if (m_closing) return;
      m_closing = true;
      // A frame in flight survives the clear because the write's handler holds its own reference.
      m_queue.clear();
      m_queued_bytes = 0;
    }
    net::post(m_ws.get_executor(), [self = shared_from_this()] {
      if (!self->m_ws.is_open()) return;
      self->m_ws.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
    });
  }

  // Shut-down: a normal close frame, then the socket goes.
  void close_normal() {
    net::dispatch(m_ws.get_executor(), [self = shared_from_this()] {
      if (!self->m_ws.is_open()) return;
      self->m_ws.async_close(websocket::close_code::normal, [self](beast::error_code) {});
    });
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return;
    // Attached before the first read, so m_id is set by the time a message needs it.
    m_id = m_ctx.hub.attach(shared_from_this(), m_holder.user_id, m_holder.session_id);
    do_read();
  }

  void do_read() {
    m_ws.async_read_some(m_buffer, 16 * 1024, beast::bind_front_handler(&WsSession::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) return;  // closed, timed out or broken: the destructor leaves the hub
    if (!m_oversized) {
      if (m_message.size() + m_buffer.size() > m_ctx.limits.max_frame_bytes) {
        // The rest of the message is still read, but dropped, so the next one starts on a clean
        // boundary.
        m_oversized = true;
        m_message.clear();
        m_message.shrink_to_fit();
      } else {
        m_message.append(beast::buffers_to_string(m_buffer.data()));
      }
    }
    m_buffer.consume(m_buffer.size());
    if (m_ws.is_message_done()) {
      if (m_oversized || !m_ws.got_text())
        m_ctx.hub.on_bad_frame(m_id);
      else
        m_ctx.hub.on_text(m_id, m_message);
      m_message.clear();
      m_oversized = false;
    }
    do_read();
  }

  void write_next() {
    Frame frame;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty() || m_closing) {
        // Cleared under the lock enqueue takes, so a frame added just after this starts a new
        // writer.
        m_writing = false;
        return;
      }
      frame = m_queue.front();
    }
    m_ws.text(true);
    m_ws.async_write(net::buffer(*frame), [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
      {
        std::lock_guard lock(self->m_mutex);
        // close() may have emptied the queue during the write, so the front may be gone.
        if (!self->m_queue.empty()) {
          self->m_queued_bytes -= self->m_queue.front()->size();
          self->m_queue.pop_front();
        }
        if (ec) {
          self->m_queue.clear();
          self->m_queued_bytes = 0;
          self->m_writing = false;
          return;
        }
      }
      self->write_next();
    });
  }

  GatewayContext& m_ctx;
  websocket::stream<beast::tcp_stream> m_ws;
  TicketHolder m_holder;
  std::uint64_t m_id = 0;
  beast::flat_buffer m_buffer;
  std::string m_message;
  bool m_oversized = false;

  std::mutex m_mutex;
  std::deque<Frame> m_queue;
  std::size_t m_queued_bytes = 0;
  bool m_writing = false;
  bool m_closing = false;
};

void refuse(beast::tcp_stream&& stream, http::status status, unsigned version, std::string_view text) {
  // Shared with the handler, so stream and response outlive this function until the write ends or
  // times out.
  auto s = std::make_shared<beast::tcp_stream>(std::move(stream));
  auto res = std::make_shared<http::response<http::string_body>>(status, version);
  res->set(http::field::content_type, "application/json");
  res->set(http::field::cache_control, "no-store");
  res->body() = nlohmann::json{{"error", text}}.dump();
  res->keep_alive(false);
  res->prepare_payload();
  s->expires_after(std::chrono::seconds(10));
  http::async_write(*s, *res, [s, res](beast::error_code, std::size_t) {
    beast::error_code ignored;
    s->socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace

std::string ticket_from_target(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  return query_value(target.substr(q + 1), "ticket").value_or("");
}

void accept_gateway(GatewayContext& ctx, beast::tcp_stream&& stream, http::request<http::string_body>&& req,
                    const std::string& /*remote_ip*/) {
  const auto sv = [](beast::string_view v) { return std::string_view(v.data(), v.size()); };
  std::string_view origin = sv(req[http::field::origin]);
  // Checked before redeem, so a refused origin doesn't spend the ticket. Clients that send no
  // Origin header pass here and still need a valid ticket.
  if (!origin.empty()) {
    bool allowed = same_origin(origin, sv(req[http::field::host]));
    for (const auto& o : ctx.allowed_origins) allowed = allowed || origin == o;
    if (!allowed) return refuse(std::move(stream), http::status::forbidden, req.version(), "Origine refusée");
  }
  auto holder = ctx.tickets.redeem(ticket_from_target(sv(req.target())), ctx.clock.now_ms());
  if (!holder) return refuse(std::move(stream), http::status::unauthorized, req.version(), "Ticket invalide ou expiré");
  std::make_shared<WsSession>(ctx, std::move(stream), *holder)->run(std::move(req));
}

}  // namespace lw::gateway
