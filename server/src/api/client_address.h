#pragma once
// The address a request comes from. Behind a proxy every connection comes from the proxy; when
// it is one the server was told to trust, its X-Forwarded-For names the client. Anyone else's
// header is ignored: a client could write any address there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw::api {

// An IP address in its usual text form, or nothing when `text` is none.
std::optional<std::string> normal_ip(std::string_view text);

// `trusted` holds addresses in normal_ip's form.
std::string client_address(const std::string& peer, std::optional<std::string_view> forwarded_for,
                           const std::vector<std::string>& trusted);

}  // namespace lw::api
