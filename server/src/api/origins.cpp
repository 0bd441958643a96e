/*
 * Compares origins as whole strings, so scheme, host and port must all match to the letter.
 */
#include "api/origins.h"

namespace lw::api {

bool origin_is_allowed(const std::vector<std::string>& allowed, std::string_view origin) {
  for (const auto& o : allowed)
    if (o == origin) return true;
  return false;
}

bool origin_is_own(std::string_view public_origin, std::string_view origin, std::string_view host) {
  if (!public_origin.empty() && origin == public_origin) return true;
  if (host.empty()) return false;
  return origin == "http://" + std::string(host) || origin == "https://" + std::string(host);
}

}  // namespace lw::api
