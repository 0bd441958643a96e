/*
 * Reduces a chosen status to what others see; a connected user with an unrecognised status appears
 * online.
 */
#include "perm/presence.h"

namespace lw::perm {

std::string seen_by_others(std::string_view chosen, bool connected) {
  if (!connected || chosen == "invisible" || chosen == "offline") return "offline";
  if (chosen == "idle" || chosen == "dnd") return std::string(chosen);
  return "online";
}

}  // namespace lw::perm
