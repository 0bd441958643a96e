#pragma once
// Absolute http and https addresses as the preview fetcher needs them: parsed strictly, since
// whatever is accepted here is what the server will connect to.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lw::preview {

struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal without its brackets
  std::uint16_t port = 0;
  std::string target;  // path and query, never empty, fragment removed

  bool secure() const { return scheme == "https"; }
  bool host_is_ipv6() const { return host.find(':') != std::string::npos; }
  // The Host header: the host, and the port when it is not the scheme's default.
  std::string authority() const;
  std::string text() const;
};

inline constexpr std::size_t k_max_address_length = 2048;

Result<WebAddress> parse_web_address(std::string_view text);

// An address found in a page (a redirect's Location, an image) made absolute against the page's.
Result<WebAddress> resolve_reference(const WebAddress& base, std::string_view reference);

}  // namespace lw::preview
