#include "net/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <limits>

#include "api/client_address.h"

namespace lw::net {

namespace bhttp = beast::http;

namespace {
constexpr std::uint32_t k_header_limit = 16 * 1024;
}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, SharedState& shared, std::shared_ptr<void> slot)
    : m_stream(std::move(socket)), m_shared(shared), m_slot(std::move(slot)) {
  beast::error_code ec;
  auto ep = m_stream.socket().remote_endpoint(ec);
  m_remote_ip = ec ? std::string() : ep.address().to_string();
  m_client_ip = m_remote_ip;
}

void HttpSession::run() {
  asio::dispatch(m_stream.get_executor(),
                 beast::bind_front_handler(&HttpSession::do_read, shared_from_this()));
}

void HttpSession::do_read() {
  m_parser.emplace();
  m_parser->header_limit(k_header_limit);
  // The limit depends on the path; it is applied once the header is known.
  m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
  // One deadline for the whole header, idle wait included: trickling bytes does not extend it.
  m_stream.expires_after(std::chrono::milliseconds(m_shared.app.services().config.header_timeout_ms));
  bhttp::async_read_header(m_stream, m_buffer, *m_parser,
                           beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
}

void HttpSession::on_header(beast::error_code ec, std::size_t) {
  if (ec) return fail(ec, "read header");
  const auto& h = m_parser->get();
  {
    auto xff = h.find("x-forwarded-for");
    m_client_ip = api::client_address(m_remote_ip,
                                      xff == h.end() ? std::nullopt
                                                     : std::optional<std::string_view>(std::string_view(
                                                           xff->value().data(), xff->value().size())),
                                      m_shared.app.services().config.trusted_proxies);
  }
  // Matched once, here: the route decides the body limit, then where and how the request runs.
  m_dispatch = m_shared.app.route(std::string_view(h.method_string().data(), h.method_string().size()),
                                  std::string_view(h.target().data(), h.target().size()));
  auto limit = m_shared.app.body_limit(m_dispatch);
  // A declared length is checked here; chunked bodies are counted by the parser as they come.
  if (auto declared = m_parser->content_length(); declared && *declared > limit)
    return dispatch_request(to_request(true), false, h.version());
  if (auto sink = m_shared.app.open_sink(to_request(true), m_dispatch))
    return read_into_sink(std::move(sink), limit);
  m_parser->body_limit(limit);
  m_stream.expires_after(std::chrono::milliseconds(m_shared.app.services().config.body_timeout_ms));
  bhttp::async_read(m_stream, m_buffer, *m_parser,
                    beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
}

api::Request HttpSession::to_request(bool too_large) const {
  const auto& h = m_parser->get();
  api::Request req;
  req.method = std::string(h.method_string());
  req.target = std::string(h.target());
  for (const auto& f : h) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.headers.emplace_back(std::move(name), std::string(f.value()));
  }
  if (!too_large) req.body = h.body();
  req.remote_ip = m_client_ip;
  req.body_too_large = too_large;
  return req;
}

void HttpSession::on_read(beast::error_code ec, std::size_t) {
  if (ec == bhttp::error::body_limit) {
    // The rest of the body is not read: answer and close.
    auto req = to_request(true);
    dispatch_request(std::move(req), false, m_parser->get().version());
    return;
  }
  if (ec) return fail(ec, "read");
  auto& msg = m_parser->get();
  if (beast::websocket::is_upgrade(msg) && m_shared.upgrade) {
    auto target = msg.target();
    auto host = msg[bhttp::field::host];
    // An upgrade under a foreign Host name goes the ordinary way, to be refused there.
    if ((target == "/ws" || target.starts_with("/ws?")) &&
        m_shared.app.host_allowed(std::string_view(host.data(), host.size()))) {
      m_stream.expires_never();
      m_shared.upgrade(std::move(m_stream), m_parser->release(), m_client_ip, std::move(m_slot));
      return;
    }
  }
  dispatch_request(to_request(false), msg.keep_alive(), msg.version());
}

void HttpSession::read_into_sink(std::shared_ptr<api::BodySink> sink, std::size_t limit) {
  m_head = to_request(false);
  m_head.body_too_large = false;
  m_head.sink = sink;
  auto version = m_parser->get().version();
  // Refused from its header alone (e.g. not multipart): nothing of the body is read.
  if (sink->refusal) return dispatch_request(std::move(m_head), false, version);
  auto declared = m_parser->content_length();
  m_sink_parser.emplace(std::move(*m_parser));
  m_parser.reset();
  m_sink_parser->get().body() = std::move(sink);
  m_sink_parser->body_limit(limit);
  // A large upload gets the time a slow link needs (16 KB/s at least).
  auto bytes = declared.value_or(limit);
  m_stream.expires_after(std::chrono::milliseconds(m_shared.app.services().config.body_timeout_ms +
                                                   static_cast<std::int64_t>(bytes / 16)));
  bhttp::async_read(m_stream, m_buffer, *m_sink_parser,
                    beast::bind_front_handler(&HttpSession::on_sink_read, shared_from_this()));
}

void HttpSession::on_sink_read(beast::error_code ec, std::size_t) {
  auto version = m_sink_parser->get().version();
  bool keep_alive = m_sink_parser->get().keep_alive();
  auto req = std::move(m_head);
  m_head = {};
  m_sink_parser.reset();
  if (ec == bhttp::error::body_limit) {
    // The rest of the body is not read: answer and close.
    req.body_too_large = true;
    req.sink.reset();
    return dispatch_request(std::move(req), false, version);
  }
  // Refused by the sink part-way: its refusal is the answer, and the rest is not read.
  if (ec && req.sink && req.sink->refusal) return dispatch_request(std::move(req), false, version);
  if (ec) return fail(ec, "read");
  dispatch_request(std::move(req), keep_alive, version);
}

void HttpSession::dispatch_request(api::Request req, bool keep_alive, unsigned version) {
  bool head = req.method == "HEAD";
  auto work = m_shared.app.work(m_dispatch);
  if (work != api::Work::Light) {
    asio::post(work == api::Work::Heavy ? m_shared.workers : m_shared.outbound,
               [self = shared_from_this(), req = std::move(req), keep_alive, version, head,
                dispatch = m_dispatch]() mutable {
                 auto res = self->m_shared.app.handle(req, dispatch);
                 asio::post(self->m_stream.get_executor(),
                            [self, res = std::move(res), keep_alive, version, head]() mutable {
                              self->send(std::move(res), keep_alive, version, head);
                            });
               });
    return;
  }
  send(m_shared.app.handle(req, m_dispatch), keep_alive, version, head);
}

void HttpSession::send(api::Response res, bool keep_alive, unsigned version, bool head) {
  if (res.file && !head) {
    bhttp::file_body::value_type file;
    beast::error_code ec;
    file.open(res.file->c_str(), beast::file_mode::scan, ec);
    if (!ec) {
      auto out = std::make_shared<bhttp::response<bhttp::file_body>>();
      out->version(version);
      out->result(static_cast<unsigned>(res.status));
      for (auto& [k, v] : res.headers) out->insert(k, v);
      out->body() = std::move(file);
      out->keep_alive(keep_alive);
      out->prepare_payload();
      return write(std::move(out), !keep_alive);
    }
    // Gone since the pipeline looked: the page's own answer would be stale.
    res = api::Response::error(404, "Fichier introuvable");
  }
  auto out = std::make_shared<bhttp::response<bhttp::string_body>>();
  out->version(version);
  out->result(static_cast<unsigned>(res.status));
  bool has_length = false;
  for (auto& [k, v] : res.headers) {
    if (k == "Content-Length") has_length = true;
    out->insert(k, v);
  }
  out->body() = std::move(res.body);
  out->keep_alive(keep_alive);
  if (!(head && has_length)) out->prepare_payload();
  write(std::move(out), !keep_alive);
}

template <class Body>
void HttpSession::write(std::shared_ptr<bhttp::response<Body>> out, bool close) {
  auto& msg = *out;
  // A client that stops reading is cut off; a big file gets the time a slow link needs
  // (16 KB/s at least).
  auto bytes = msg.payload_size().value_or(0);
  m_stream.expires_after(std::chrono::milliseconds(m_shared.app.services().config.body_timeout_ms +
                                                   static_cast<std::int64_t>(bytes / 16)));
  m_res = std::move(out);
  bhttp::async_write(m_stream, msg,
                     beast::bind_front_handler(&HttpSession::on_write, shared_from_this(), close));
}

void HttpSession::on_write(bool close, beast::error_code ec, std::size_t) {
  if (ec) return fail(ec, "write");
  m_res.reset();
  if (close) return do_close();
  do_read();
}

void HttpSession::do_close() {
  beast::error_code ec;
  m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  // Read and drop what the client still sends (an oversize body), so closing with unread
  // data does not reset the connection before the client has read the answer.
  m_buffer.clear();
  m_stream.expires_after(std::chrono::seconds(5));
  drain();
}

void HttpSession::drain() {
  m_stream.async_read_some(m_buffer.prepare(64 * 1024),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->drain();
                           });
}

void HttpSession::fail(beast::error_code ec, const char* what) {
  if (ec == asio::error::operation_aborted || ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
      ec == beast::error::timeout || ec == asio::error::connection_reset)
    return;
  if (ec == bhttp::error::header_limit || ec == bhttp::error::bad_target ||
      ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) {
    // Malformed request: a plain 400, then close.
    send(api::Response::error(400, "Requête HTTP invalide"), false, 11, false);
    return;
  }
  std::fprintf(stderr, "http %s: %s\n", what, ec.message().c_str());
}

}  // namespace lw::net
