#pragma once
// A blocking WebSocket client for gateway tests, whose reads give up after a while instead of
// hanging the test.
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lw::test {

class WsClient {
 public:
  using json = nlohmann::json;

  // 101 when the upgrade succeeded.
  int connect(unsigned short port, const std::string& target, const std::string& origin = "") {
    namespace websocket = boost::beast::websocket;
    boost::asio::ip::tcp::resolver resolver(m_ioc);
    boost::asio::connect(m_ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    set_read_timeout(5);
    m_ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(boost::beast::http::field::origin, origin);
    }));
    websocket::response_type res;
    boost::beast::error_code ec;
    m_ws.handshake(res, "127.0.0.1:" + std::to_string(port), target, ec);
    return ec ? -1 : 101;
  }
  // Admitted with a gateway ticket.
  bool open(unsigned short port, const std::string& ticket) {
    return connect(port, "/ws?ticket=" + ticket) == 101;
  }

  void set_read_timeout(int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(m_ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  void send(const std::string& text) {
    m_ws.text(true);
    m_ws.write(boost::asio::buffer(text));
  }
  void send_json(const json& frame) { send(frame.dump()); }
  void send_binary(const std::string& bytes) {
    m_ws.binary(true);
    m_ws.write(boost::asio::buffer(bytes));
  }

  // The next frame, or nullopt on time-out or close.
  std::optional<json> read() {
    boost::beast::flat_buffer buf;
    m_ws.read(buf, m_error);
    if (m_error) {
      m_closed = true;
      return std::nullopt;
    }
    return json::parse(boost::beast::buffers_to_string(buf.data()), nullptr, false);
  }

  // Frames until one of `type` arrives, or nullopt; the ones skipped are kept in `seen`.
  std::optional<json> read_type(const std::string& type) {
    for (int i = 0; i < 500; ++i) {
      auto f = read();
      if (!f) return std::nullopt;
      if (f->is_object() && (*f)["type"] == type) return f;
      seen.push_back(*f);
    }
    return std::nullopt;
  }
  std::vector<json> seen;

  // The next frame that is not presence news (a peer connecting at the same moment may be
  // announced once more).
  std::optional<json> read_past_presence() {
    for (;;) {
      auto f = read();
      if (!f || !(*f)["type"].get<std::string>().starts_with("PRESENCE_")) return f;
    }
  }

  bool closed() const { return m_closed; }
  // The code of the close frame the server sent, once a read ended on it.
  int close_code() const { return static_cast<int>(m_ws.reason().code); }
  // True when the server ends the connection with "going away" before anything of `type` comes.
  bool closed_by_server() {
    read_type("NEVER_SENT");
    return m_error == boost::beast::websocket::error::closed &&
           m_ws.reason().code == boost::beast::websocket::close_code::going_away;
  }

  // Pings, and remembers the payloads of the pongs seen while reading.
  void ping(const std::string& payload) {
    m_ws.control_callback([this](boost::beast::websocket::frame_type kind, boost::beast::string_view body) {
      if (kind == boost::beast::websocket::frame_type::pong) m_pongs.emplace_back(body.data(), body.size());
    });
    m_ws.ping(boost::beast::websocket::ping_data(payload.c_str()));
  }
  const std::vector<std::string>& pongs() const { return m_pongs; }

  // A close handshake started by the client: completes only if the server answers it properly.
  boost::beast::error_code close() {
    boost::beast::error_code ec;
    m_ws.close(boost::beast::websocket::close_code::normal, ec);
    return ec;
  }

  // Bytes written under the WebSocket layer, as a broken client would.
  void send_raw(const std::string& bytes) {
    boost::asio::write(m_ws.next_layer(), boost::asio::buffer(bytes));
  }

 private:
  std::vector<std::string> m_pongs;
  boost::asio::io_context m_ioc;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_ws{m_ioc};
  boost::beast::error_code m_error;
  bool m_closed = false;
};

}  // namespace lw::test
