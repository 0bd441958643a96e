#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "api/app.h"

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

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, SharedState& shared, std::shared_ptr<void> slot);
  void run();

 private:
  void do_read();
  void on_header(beast::error_code ec, std::size_t);
  void on_read(beast::error_code ec, std::size_t);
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
  api::Dispatch m_dispatch;     // the current request's route, matched from its header
  std::shared_ptr<void> m_res;  // the answer being written
  SharedState& m_shared;
  std::string m_remote_ip;
  std::shared_ptr<void> m_slot;
};

}  // namespace lw::net
