/*
 * Turns origins and listen addresses into exact host strings, with and without port, then answers
 * a Host value by plain set lookup. Both allow methods parse or expand their input and hand the
 * result to add_locked, which lowers the case and stores it. Entries are only added, and one mutex
 * covers writers and readers, so names can be added while others are being looked up.
 */
#include "api/host_rules.h"

#include <charconv>

#include "util/text.h"

namespace lw::api {

namespace {

bool is_ipv6(std::string_view ip) { return ip.find(':') != std::string_view::npos; }

std::string bracketed(std::string_view ip) {
  return is_ipv6(ip) ? "[" + std::string(ip) + "]" : std::string(ip);
}

bool is_loopback(std::string_view ip) { return ip == "::1" || ip.substr(0, 4) == "127."; }

}  // namespace

// The caller must already hold m_mutex, which is not recursive.
void HostRules::add_locked(std::string host, unsigned short port, bool default_port) {
  host = ascii_lower(host);
  m_hosts.insert(host + ":" + std::to_string(port));
  // Browsers leave a scheme's default port out of Host.
  if (default_port) m_hosts.insert(host);
}

void HostRules::allow_origin(std::string_view origin) {
  bool https = origin.substr(0, 8) == "https://";
  if (!https && origin.substr(0, 7) != "http://") return;
  auto rest = origin.substr(https ? 8 : 7);
  rest = rest.substr(0, rest.find('/'));
  unsigned short port = https ? 443 : 80;
  auto colon = rest.rfind(':');
  // A ']' after the last colon means that colon is inside an IPv6 literal without a port: "[::1]"
  // keeps 80 or 443, while "[::1]:8443" splits before 8443.
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    auto digits = rest.substr(colon + 1);
    unsigned short given = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), given);
    // An empty, non-numeric or above-65535 port drops the whole origin.
    if (ec != std::errc() || end != digits.data() + digits.size()) return;
    port = given;
    rest = rest.substr(0, colon);
  }
  if (rest.empty()) return;
  std::lock_guard lock(m_mutex);
  add_locked(std::string(rest), port, port == (https ? 443 : 80));
}

void HostRules::allow_listen_address(std::string_view ip, unsigned short port) {
  std::lock_guard lock(m_mutex);
  const bool default_port = port == 80;
  if (ip == "0.0.0.0" || ip == "::") {
    add_locked("127.0.0.1", port, default_port);
    add_locked("[::1]", port, default_port);
    add_locked("localhost", port, default_port);
    return;
  }
  add_locked(bracketed(ip), port, default_port);
  if (is_loopback(ip)) add_locked("localhost", port, default_port);
}

bool HostRules::allows(std::string_view host) const {
  if (host.empty()) return false;
  auto key = ascii_lower(host);
  std::lock_guard lock(m_mutex);
  return m_hosts.count(key) > 0;
}

}  // namespace lw::api
