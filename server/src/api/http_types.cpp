/*
 * Reads parts out of a raw request on demand and builds responses of a uniform shape. The Request
 * accessors cache nothing and rescan target or headers on each call. All but cookie return views
 * into the Request's own strings, which must stay alive and unchanged while the result is used.
 * error and internal both end in json, so their bodies share its serialisation and Content-Type.
 */
#include "api/http_types.h"

#include <strings.h>

namespace lw::api {

std::string_view Request::path() const {
  std::string_view t = target;
  return t.substr(0, t.find('?'));
}

std::string_view Request::query() const {
  std::string_view t = target;
  auto q = t.find('?');
  return q == std::string_view::npos ? std::string_view() : t.substr(q + 1);
}

// The comparison is exact, so a name passed with capitals finds nothing; the first of duplicate
// headers wins.
std::optional<std::string_view> Request::header(std::string_view lower_name) const {
  for (const auto& [k, v] : headers)
    if (k == lower_name) return std::string_view(v);
  return std::nullopt;
}

std::optional<std::string> Request::cookie(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k != "cookie") continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      auto part = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      // Splits at the first '=', so "a=1; sid=x=y" gives "x=y" for sid; a part without '=' is
      // skipped.
      auto eq = part.find('=');
      if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
    }
  }
  return std::nullopt;
}

// Appends without replacing, so repeated names all stay and header() returns the first.
void Response::set_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), std::string(name).c_str()) == 0) return std::string_view(v);
  return std::nullopt;
}

Response Response::json(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  // Invalid UTF-8 becomes U+FFFD here; with the default handler dump would throw.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.set_header("Content-Type", "application/json; charset=utf-8");
  return r;
}

Response Response::json_text(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.set_header("Content-Type", "application/json; charset=utf-8");
  return r;
}

Response Response::error(int status, std::string_view text) { return json(status, {{"error", text}}); }

Response Response::internal(std::string_view cause) {
  auto r = error(500, "Erreur interne du serveur");
  r.log_cause = std::string(cause);
  return r;
}

Response Response::no_content() {
  Response r;
  r.status = 204;
  return r;
}

}  // namespace lw::api
