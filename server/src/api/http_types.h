#pragma once
// Transport-free request and response, so handlers run and are tested without a socket.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lw::api {

class BodySink;

struct Request {
  std::string method;                                        // "GET", "POST", ...
  std::string target;                                        // path and query as received
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remote_ip;
  bool body_too_large = false;
  // Routes that stream their body get it here instead of in `body`.
  std::shared_ptr<BodySink> sink;

  std::string_view path() const;
  std::string_view query() const;
  std::optional<std::string_view> header(std::string_view lower_name) const;
  std::optional<std::string> cookie(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent from disk instead of `body`, so a large download is never held in memory.
  std::optional<std::filesystem::path> file;
  // Why a 500 happened, for the server's log only: never sent.
  std::string log_cause;

  void set_header(std::string name, std::string value);
  std::optional<std::string_view> header(std::string_view name) const;

  static Response json(int status, const nlohmann::json& body);
  // A body already serialised as JSON.
  static Response json_text(int status, std::string body);
  // {"error": text}
  static Response error(int status, std::string_view text);
  // 500 with a generic French text; `cause` goes to the log, not to the client.
  static Response internal(std::string_view cause);
  static Response no_content();
};

}  // namespace lw::api
