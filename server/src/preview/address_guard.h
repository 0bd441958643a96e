#pragma once
// Which network addresses the link-preview fetcher may reach. Only the public internet: the
// server must not become a way into the network it runs in (loopback, private ranges, cloud
// metadata endpoints, multicast).
#include <set>
#include <string>
#include <string_view>

namespace lw::preview {

// True for a textual IPv4 or IPv6 address in a globally routable unicast range. Anything that
// does not parse is not public. IPv4 embedded in IPv6 (mapped, NAT64, 6to4) is judged as IPv4.
bool is_public_address(std::string_view address);

// True when the host part of an address is an IPv4 or IPv6 literal rather than a name.
bool is_ip_literal(std::string_view host);

// The text inet_ntop gives for an IP literal ("::FFFF:1.2.3.4" -> "::ffff:1.2.3.4"), or "".
std::string canonical_address(std::string_view address);

// Exact addresses allowed even though they are not public: a setting for tests on loopback,
// empty in production.
class AddressGuard {
 public:
  AddressGuard() = default;
  explicit AddressGuard(const std::set<std::string>& allowed);
  bool allows(std::string_view address) const;

 private:
  std::set<std::string> m_allowed;  // canonical text, as produced by inet_ntop
};

}  // namespace lw::preview
