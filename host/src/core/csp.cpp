/*
 * Builds a Content-Security-Policy from two origins and places it in an HTML page.
 * content_security_policy checks both origins before joining them into the policy text, deriving
 * the WebSocket origin from the service origin through socket_origin. insert_csp_meta then escapes
 * that text and puts it in a meta tag as early in the document as it can, since such a policy does
 * not govern content that comes before it.
 */
#include "csp.h"

#include <algorithm>
#include <cctype>

namespace lumenwick {

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Quotes matter because the value sits inside a double-quoted attribute. Single quotes, as in
// 'self', can stay as they are.
std::string escape_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool is_http_origin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://"))
    rest = origin.substr(7);
  else if (origin.starts_with("https://"))
    rest = origin.substr(8);
  else
    return false;
  if (rest.empty()) return false;
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
  });
}

Result<std::string> socket_origin(std::string_view service_origin) {
  if (!is_http_origin(service_origin))
    return Error{"origine de service invalide : \"" + std::string(service_origin) + "\""};
  if (service_origin.starts_with("https://")) return "wss://" + std::string(service_origin.substr(8));
  return "ws://" + std::string(service_origin.substr(7));
}

Result<std::string> content_security_policy(std::string_view service_origin, std::string_view gif_origin) {
  auto ws = socket_origin(service_origin);
  if (!ws) return ws.error();
  // Stricter than for the service origin: plain http is refused here.
  if (!gif_origin.starts_with("https://") || !is_http_origin(gif_origin))
    return Error{"origine du service GIF invalide : \"" + std::string(gif_origin) + "\""};

  const std::string svc(service_origin);
  const std::string& sock = ws.value();
  std::string policy;
  // A directive named below replaces default-src for its kind of load instead of adding to it,
  // which is why the service origin is repeated. Kinds without a directive of their own, such as
  // fonts, fall back to this one.
  policy += "default-src 'self' " + svc + " " + sock + "; ";
  policy += "img-src 'self' " + svc + " data: blob: https:; ";
  policy += "media-src 'self' " + svc + " blob: mediastream:; ";
  policy += "style-src 'self' 'unsafe-inline' " + svc + "; ";
  policy += "script-src 'self' 'unsafe-inline' " + svc + "; ";
  policy += "connect-src 'self' " + svc + " " + sock + " " + std::string(gif_origin) + "; ";
  policy += "worker-src 'self' blob:; ";
  policy += "frame-src 'none'";
  return policy;
}

std::string insert_csp_meta(std::string_view html, std::string_view policy) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";

  // The first <head> or <head ...> tag; "<header" must not match.
  auto find_tag = [&](std::string_view name) -> std::size_t {
    // The bound keeps '<' plus the whole name inside the text, so html[i] and the substr stay in
    // range even for a very short page.
    for (std::size_t i = 0; i + 1 + name.size() <= html.size(); ++i) {
      if (html[i] != '<' || !starts_with_ci(html.substr(i + 1), name)) continue;
      std::size_t after = i + 1 + name.size();
      if (after < html.size() &&
          (html[after] == '>' || std::isspace(static_cast<unsigned char>(html[after])))) {
        auto close = html.find('>', after);
        // A tag that is never closed is no match, and the search goes on.
        if (close != std::string_view::npos) return close + 1;
      }
    }
    return std::string_view::npos;
  };

  std::size_t at = find_tag("head");
  // Right after <html>, the parser opens an implied head for the meta tag.
  if (at == std::string_view::npos) at = find_tag("html");
  if (at == std::string_view::npos) {
    // No head to hold it: an explicit one, after any doctype, keeps the policy ahead of every script.
    std::size_t after_doctype = 0;
    // The doctype has to stay first, or the page would be laid out in quirks mode. One without a
    // closing '>' leaves the offset at 0, and the head goes in front.
    if (starts_with_ci(html, "<!doctype")) {
      auto close = html.find('>');
      after_doctype = close == std::string_view::npos ? 0 : close + 1;
    }
    return std::string(html.substr(0, after_doctype)) + "<head>" + meta + "</head>" +
           std::string(html.substr(after_doctype));
  }
  std::string out;
  out.reserve(html.size() + meta.size());
  out.append(html.substr(0, at));
  out.append(meta);
  out.append(html.substr(at));
  return out;
}

}  // namespace lumenwick
