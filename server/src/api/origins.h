#pragma once
// Which pages may act with this server's credentials, REST and gateway alike: the page's own
// origin (the public origin, or the scheme and Host the request came by) and the allowed desktop
// origins. Anything else is another site's page.
#include <string>
#include <string_view>
#include <vector>

namespace lw::api {

bool origin_is_allowed(const std::vector<std::string>& allowed, std::string_view origin);
bool origin_is_own(std::string_view public_origin, std::string_view origin, std::string_view host);
inline bool origin_admitted(std::string_view public_origin, const std::vector<std::string>& allowed,
                            std::string_view origin, std::string_view host) {
  return origin_is_own(public_origin, origin, host) || origin_is_allowed(allowed, origin);
}

}  // namespace lw::api
