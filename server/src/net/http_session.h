#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "api/app.h"
#include "api/body_sink.h"

namespace lw::net {

namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Takes over a connection that asked for a WebSocket upgrade (the gateway registers one).
// `slot` counts the connection against its address's cap: keep it as long as the socket.
using UpgradeHandler =
    std::function<void(beast::tcp_stream&&, beast::http::request<beast::http::string_body>&&,
                       const std::string& remote_ip, std::shared_ptr<void> slot)>;

struct SharedState {
  api::App& app;
  asio::thread_pool& workers;
  asio::thread_pool& outbound;
  UpgradeHandler upgrade;
};

// A body handed to a route's sink as it arrives (api/body_sink.h), never held whole.
struct SinkBody {
  using value_type = std::shared_ptr<api::BodySink>;
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(beast::http::header<isRequest, Fields>&, value_type& sink) : m_sink(sink) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (auto b : beast::buffers_range_ref(buffers)) {
        if (!m_sink->write(std::string_view(static_cast<const char*>(b.data()), b.size()))) {
          ec = make_error_code(boost::system::errc::invalid_argument);
          return n;
        }
        n += b.size();
      }
      return n;
    }
    void finish(beast::error_code& ec) {
      ec = {};
      if (!m_sink->finish()) ec = make_error_code(boost::system::errc::invalid_argument);
    }

   private:
    value_type& m_sink;
  };
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, SharedState& shared, std::shared_ptr<void> slot);
  void run();

 private:
  void do_read();
  void on_header(beast::error_code ec, std::size_t);
  void on_read(beast::error_code ec, std::size_t);
  void read_into_sink(std::shared_ptr<api::BodySink> sink, std::size_t limit);
  void on_sink_read(beast::error_code ec, std::size_t);
  void dispatch_request(api::Request req, bool keep_alive, unsigned version);
  void send(api::Response res, bool keep_alive, unsigned version, bool head);
  template <class Body>
  void write(std::shared_ptr<beast::http::response<Body>> out, bool close);
  void on_write(bool close, beast::error_code ec, std::size_t);
  void do_close();
  void drain();
  void fail(beast::error_code ec, const char* what);
  api::Request to_request(bool too_large) const;

  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<beast::http::request_parser<beast::http::string_body>> m_parser;
  // A streaming route's parser, and its request as read from the header.
  std::optional<beast::http::request_parser<SinkBody>> m_sink_parser;
  api::Request m_head;
  api::Dispatch m_dispatch;     // the current request's route, matched from its header
  std::shared_ptr<void> m_res;  // the answer being written
  SharedState& m_shared;
  std::string m_remote_ip;
  std::string m_client_ip;  // m_remote_ip, or the client a trusted proxy names
  std::shared_ptr<void> m_slot;
};

}  // namespace lw::net
