#pragma once
// How a user's presence looks to everyone else.
#include <string>
#include <string_view>

namespace lw::perm {

// `chosen` is the status the user picked; an invisible or disconnected user looks offline.
std::string seen_by_others(std::string_view chosen, bool connected);

}  // namespace lw::perm
