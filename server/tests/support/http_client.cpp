/*
 * Sends a request over a fresh loopback connection and gathers the whole answer into an
 * HttpResult. request() builds well-formed HTTP through Beast and lowers the header names, which
 * the lookup methods rely on; raw() bypasses Beast's parsing and returns the bytes as they came.
 * Connection and read failures in request() surface as exceptions.
 */
#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace lw::test {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The comparison is exact, so ask in lower case; when a header is repeated, the first one wins.
std::optional<std::string> HttpResult::header(const std::string& lower_name) const {
  for (const auto& [k, v] : headers)
    if (k == lower_name) return v;
  return std::nullopt;
}

std::vector<std::string> HttpResult::headers_named(const std::string& lower_name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (k == lower_name) out.push_back(v);
  return out;
}

nlohmann::json HttpResult::json() const { return nlohmann::json::parse(body, nullptr, false); }

// The "=" is part of the match, so looking for "sid" does not find "sid2=x".
std::optional<std::string> HttpResult::set_cookie_line(const std::string& name) const {
  for (const auto& line : headers_named("set-cookie"))
    if (line.rfind(name + "=", 0) == 0) return line;
  return std::nullopt;
}

std::optional<std::string> HttpResult::set_cookie(const std::string& name) const {
  auto line = set_cookie_line(name);
  if (!line) return std::nullopt;
  // "sid=abc; Path=/" loses four characters, then everything from the semicolon, leaving "abc".
  // Without a semicolon, find gives npos and the whole rest is kept.
  auto v = line->substr(name.size() + 1);
  return v.substr(0, v.find(';'));
}

HttpResult HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                               const Headers& headers) const {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), m_port));
  bhttp::request<bhttp::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(m_port));
  bool has_type = false;
  for (const auto& [k, v] : headers) {
    // insert, unlike set, keeps several headers of the same name.
    req.insert(k, v);
    if (beast::iequals(k, "content-type")) has_type = true;
  }
  if (!body.empty() && !has_type) req.set(bhttp::field::content_type, "application/json");
  req.body() = body;
  // Computes Content-Length from the body, so it must come after the body is assigned.
  req.prepare_payload();
  bhttp::write(stream, req);

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD may announce a length with no body behind it; without this the read would
  // wait for those bytes.
  if (method == "HEAD") parser.skip(true);
  bhttp::read(stream, buffer, parser);
  auto& res = parser.get();
  HttpResult out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers.emplace_back(std::move(name), std::string(f.value()));
  }
  out.body = res.body();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

std::string HttpClient::raw(const std::string& bytes) const {
  net::io_context ioc;
  tcp::socket s(ioc);
  s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), m_port));
  net::write(s, net::buffer(bytes));
  // Closing only the sending side tells the server that no more input comes, while its answer can
  // still be read.
  s.shutdown(tcp::socket::shutdown_send);
  std::string out;
  beast::error_code ec;
  char buf[4096];
  for (;;) {
    auto n = s.read_some(net::buffer(buf), ec);
    // Bytes are kept before the error is looked at; end of stream is the usual way out of this
    // loop.
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

}  // namespace lw::test
