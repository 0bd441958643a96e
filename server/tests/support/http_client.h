#pragma once
// A small blocking HTTP/1.1 client for the tests: one connection per request, real sockets.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lw::test {

struct HttpResult {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& lower_name) const;
  std::vector<std::string> headers_named(const std::string& lower_name) const;
  nlohmann::json json() const;
  // Value of a cookie set by this answer ("" when it is cleared), nullopt when not set.
  std::optional<std::string> set_cookie(const std::string& name) const;
  std::optional<std::string> set_cookie_line(const std::string& name) const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
 public:
  explicit HttpClient(unsigned short port) : m_port(port) {}
  HttpResult request(const std::string& method, const std::string& target, const std::string& body = {},
                     const Headers& headers = {}) const;
  HttpResult get(const std::string& target, const Headers& h = {}) const {
    return request("GET", target, {}, h);
  }
  HttpResult post(const std::string& target, const nlohmann::json& body, const Headers& h = {}) const {
    return request("POST", target, body.dump(), h);
  }
  // Sends raw bytes and returns what the server answered before closing (for malformed input).
  std::string raw(const std::string& bytes) const;

 private:
  unsigned short m_port;
};

inline Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

}  // namespace lw::test
