#pragma once

#include "result.h"

#include <string>
#include <string_view>

namespace lumenwick {

// "http://h:p" -> "ws://h:p", "https://h" -> "wss://h"; anything else is refused.
Result<std::string> socket_origin(std::string_view service_origin);

// True for "http://host[:port]" or "https://host[:port]" with nothing after the authority.
bool is_http_origin(std::string_view origin);

Result<std::string> content_security_policy(std::string_view service_origin, std::string_view gif_origin);

// Adds the policy as a <meta http-equiv> right after the opening <head> tag.
std::string insert_csp_meta(std::string_view html, std::string_view policy);

}  // namespace lumenwick
