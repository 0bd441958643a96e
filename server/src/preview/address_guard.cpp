/*
 * Decides from the text of an IP address whether it may be reached, and never looks up a name.
 * inet_pton turns the text into bytes in network order; four bytes go to v4_public, sixteen to
 * v6_public, which hands some embedded IPv4 addresses back to v4_public. AddressGuard adds a list
 * of exact exceptions, kept and compared in the form canonical_address gives, so that two
 * spellings of one address match.
 */
#include "preview/address_guard.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace lw::preview {

namespace {

struct V4Range {
  std::uint32_t base;
  int bits;
};

constexpr std::uint32_t ip4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// Special-purpose IPv4 ranges that are not reachable public hosts.
constexpr std::array<V4Range, 16> k_v4_blocked{{
    {ip4(0, 0, 0, 0), 8},        // "this" network
    {ip4(10, 0, 0, 0), 8},       // private
    {ip4(100, 64, 0, 0), 10},    // carrier-grade NAT
    {ip4(127, 0, 0, 0), 8},      // loopback
    {ip4(169, 254, 0, 0), 16},   // link-local, cloud metadata
    {ip4(172, 16, 0, 0), 12},    // private
    {ip4(192, 0, 0, 0), 24},     // protocol assignments
    {ip4(192, 0, 2, 0), 24},     // documentation
    {ip4(192, 88, 99, 0), 24},   // 6to4 relay anycast
    {ip4(192, 168, 0, 0), 16},   // private
    {ip4(198, 18, 0, 0), 15},    // benchmarking
    {ip4(198, 51, 100, 0), 24},  // documentation
    {ip4(203, 0, 113, 0), 24},   // documentation
    {ip4(224, 0, 0, 0), 4},      // multicast
    {ip4(240, 0, 0, 0), 4},      // reserved, broadcast
    {ip4(255, 255, 255, 255), 32},
}};

bool v4_public(std::uint32_t a) {
  for (const auto& r : k_v4_blocked) {
    std::uint32_t mask = r.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - r.bits);
    if ((a & mask) == (r.base & mask)) return false;
  }
  return true;
}

std::uint32_t v4_at(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads as many bytes of `a` as the list holds, so `a` must be at least that long; callers pass
// the 16 of an IPv6 address.
bool prefix_is(const unsigned char* a, std::initializer_list<unsigned char> bytes) {
  std::size_t i = 0;
  for (auto b : bytes)
    if (a[i++] != b) return false;
  return true;
}

bool v6_public(const unsigned char* a) {
  // Only 2000::/3 is global unicast; everything else (::, ::1, fc00::/7, fe80::/10, ff00::/8,
  // the IPv4-compatible and mapped forms) is judged below or refused.
  static const unsigned char zero10[10] = {};
  if (std::memcmp(a, zero10, 10) == 0 && a[10] == 0xff && a[11] == 0xff) return v4_public(v4_at(a + 12));
  if (prefix_is(a, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}))  // NAT64
    return v4_public(v4_at(a + 12));
  // The top three bits must be 001, which means a first byte from 0x20 to 0x3f.
  if ((a[0] & 0xe0) != 0x20) return false;
  if (prefix_is(a, {0x20, 0x01, 0x0d, 0xb8})) return false;                     // documentation
  if (prefix_is(a, {0x20, 0x01, 0x00, 0x00})) return false;                     // Teredo: hides an IPv4 peer
  // Third byte 0 and fourth byte 0 or 1 make 2001::/23.
  if (prefix_is(a, {0x20, 0x01}) && a[2] == 0x00 && a[3] < 0x02) return false;  // protocol assignments
  if (prefix_is(a, {0x20, 0x02})) return v4_public(v4_at(a + 2));               // 6to4
  return true;
}

}  // namespace

bool is_public_address(std::string_view address) {
  std::string text(address);
  unsigned char buf[16];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) return v4_public(v4_at(buf));
  if (inet_pton(AF_INET6, text.c_str(), buf) == 1) return v6_public(buf);
  return false;
}

bool is_ip_literal(std::string_view host) {
  std::string text(host);
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

std::string canonical_address(std::string_view address) {
  std::string text(address);
  unsigned char buf[16];
  char canon[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) return inet_ntop(AF_INET, buf, canon, sizeof canon);
  if (inet_pton(AF_INET6, text.c_str(), buf) == 1) return inet_ntop(AF_INET6, buf, canon, sizeof canon);
  return {};
}

AddressGuard::AddressGuard(const std::set<std::string>& allowed) {
  // Text that is not an IP literal, a host name for instance, is dropped here without an error.
  for (const auto& a : allowed)
    if (auto c = canonical_address(a); !c.empty()) m_allowed.insert(c);
}

bool AddressGuard::allows(std::string_view address) const {
  if (is_public_address(address)) return true;
  if (m_allowed.empty()) return false;
  auto c = canonical_address(address);
  return !c.empty() && m_allowed.count(c) > 0;
}

}  // namespace lw::preview
