/*
 * Takes http and https addresses apart into scheme, host, port and target, and puts them back
 * together as text. parse_web_address holds the rules; resolve_reference turns a reference into
 * absolute text and hands that to it, so the result passes the same checks. A parsed host is in
 * lower case, without brackets or trailing dots, and a parsed target begins with '/' and has no
 * fragment.
 */
#include "preview/web_address.h"

#include <arpa/inet.h>

#include <cctype>

#include "util/text.h"

namespace lw::preview {

namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Bytes that may not go into a request line as they are get percent-encoded.
std::string encode_target(std::string_view t) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(t.size());
  for (unsigned char c : t) {
    // '%' is left alone, so what is already encoded is not encoded twice; the bytes of é, 0xC3
    // 0xA9, become %C3%A9.
    bool plain = c > 0x20 && c < 0x7f && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
                 c != '`' && c != '{' && c != '|' && c != '}';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::string WebAddress::authority() const {
  std::string h = host_is_ipv6() ? "[" + host + "]" : host;
  // The port is written only when it is not the scheme's own: https with 8443 gives host:8443,
  // with 443 just the host.
  bool default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  return default_port ? h : h + ":" + std::to_string(port);
}

std::string WebAddress::text() const { return scheme + "://" + authority() + target; }

Result<WebAddress> parse_web_address(std::string_view text) {
  if (text.empty() || text.size() > k_max_address_length) return Error{"Adresse invalide"};
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return Error{"Adresse invalide"};
  WebAddress a;
  std::string_view rest;
  if (starts_with_ci(text, "https://")) {
    a.scheme = "https";
    a.port = 443;
    rest = text.substr(8);
  } else if (starts_with_ci(text, "http://")) {
    a.scheme = "http";
    a.port = 80;
    rest = text.substr(7);
  } else {
    return Error{"Seules les adresses http et https sont acceptées"};
  }
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view after = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // In user@host the host is what follows the '@'; the form is refused whole rather than split.
  if (authority.find('@') != std::string_view::npos) return Error{"Adresse invalide"};

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Error{"Adresse invalide"};
    a.host = ascii_lower(authority.substr(1, close - 1));
    unsigned char buf[16];
    if (inet_pton(AF_INET6, a.host.c_str(), buf) != 1) return Error{"Adresse invalide"};
    auto tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return Error{"Adresse invalide"};
      port_text = tail.substr(1);
    }
  } else {
    // A second colon stays in port_text and fails the digit check below.
    auto colon = authority.find(':');
    a.host = ascii_lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    for (char c : a.host)
      if (!host_char(c)) return Error{"Adresse invalide"};
    while (!a.host.empty() && a.host.back() == '.') a.host.pop_back();
  }
  if (a.host.empty()) return Error{"Adresse invalide"};
  // A colon with nothing after it keeps the scheme's default port.
  if (!port_text.empty()) {
    // Five digits bound `p` to 99999 before the range check, so a port padded with zeros beyond
    // that is refused too.
    if (port_text.size() > 5) return Error{"Adresse invalide"};
    unsigned p = 0;
    for (char c : port_text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return Error{"Adresse invalide"};
      p = p * 10 + static_cast<unsigned>(c - '0');
    }
    if (p == 0 || p > 65535) return Error{"Adresse invalide"};
    a.port = static_cast<std::uint16_t>(p);
  }
  auto hash = after.find('#');
  if (hash != std::string_view::npos) after = after.substr(0, hash);
  // A query right after the host gets a path in front: "?q=1" becomes "/?q=1".
  a.target = after.empty() ? "/" : (after.front() == '?' ? "/" + encode_target(after) : encode_target(after));
  return a;
}

Result<WebAddress> resolve_reference(const WebAddress& base, std::string_view ref) {
  if (ref.empty()) return Error{"Adresse invalide"};
  if (starts_with_ci(ref, "http://") || starts_with_ci(ref, "https://")) return parse_web_address(ref);
  if (ref.size() > k_max_address_length) return Error{"Adresse invalide"};
  if (ref.starts_with("//")) return parse_web_address(base.scheme + ":" + std::string(ref));
  std::string origin = base.scheme + "://" + base.authority();
  if (ref.front() == '/') return parse_web_address(origin + std::string(ref));
  // A scheme other than http(s) ("javascript:", "data:", "ftp:") is not followed.
  auto colon = ref.find(':');
  // A colon counts as the end of a scheme only before any '/', '?' or '#': "data:x" is refused,
  // while "img/a:b.png" is a path.
  auto slash = ref.find_first_of("/?#");
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
    return Error{"Seules les adresses http et https sont acceptées"};
  std::string path = base.target.substr(0, base.target.find('?'));
  // A query alone replaces the base's query and keeps its path.
  if (ref.front() == '?') return parse_web_address(origin + path + std::string(ref));
  if (ref.front() == '#') return parse_web_address(origin + base.target);
  // Keeps the directory of the base: from /a/b.html, "c.png" leads to /a/c.png.
  path = path.substr(0, path.rfind('/') + 1);
  return parse_web_address(origin + path + std::string(ref));
}

}  // namespace lw::preview
