/*
 * Decides which address a request counts as coming from. client_address returns the peer unless
 * the peer is a listed proxy; it then walks the forwarded header from right to left and returns
 * the first entry that is not a listed proxy. Entries go through normal_ip before they are
 * compared, because the trusted list is matched as plain text and one address can be spelled in
 * several ways.
 */
#include "api/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace lw::api {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool trusted_address(const std::string& ip, const std::vector<std::string>& trusted) {
  return std::find(trusted.begin(), trusted.end(), ip) != trusted.end();
}

}  // namespace

std::optional<std::string> normal_ip(std::string_view text) {
  text = trim(text);
  // INET6_ADDRSTRLEN counts the closing zero, so text of that length or longer cannot be an
  // address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string s(text);
  char out[INET6_ADDRSTRLEN];
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof out))
    return std::string(out);
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, out, sizeof out))
    return std::string(out);
  return std::nullopt;
}

std::string client_address(const std::string& peer, std::optional<std::string_view> forwarded_for,
                           const std::vector<std::string>& trusted) {
  if (!forwarded_for || !trusted_address(peer, trusted)) return peer;
  // Each proxy appends the address it saw: read from the right, past our own proxies.
  std::string_view rest = *forwarded_for;
  while (!rest.empty()) {
    auto comma = rest.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    auto ip = normal_ip(entry);
    if (!ip) return peer;  // unreadable: keep what we know for sure
    if (!trusted_address(*ip, trusted)) return *ip;
    // Every entry was a listed proxy, so the leftmost, the farthest one named, is the answer.
    if (rest.empty()) return *ip;
  }
  return peer;
}

}  // namespace lw::api
