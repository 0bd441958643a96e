#pragma once
// Reactions: one row per message, emoji and user.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::reactions {

// Whether anyone has reacted to the message with this emoji.
bool emoji_on_message(store::Conn& c, std::int64_t message_id, const std::string& emoji);
// True when the row was new; a reaction already there is left as it was.
bool add_reaction(store::Conn& c, std::int64_t message_id, const std::string& emoji, std::int64_t user_id,
                  std::int64_t now);
// True when there was a row to remove.
bool remove_reaction(store::Conn& c, std::int64_t message_id, const std::string& emoji, std::int64_t user_id);

struct Reactor {
  std::int64_t user_id = 0;
  std::string username;
  std::optional<std::string> avatar;
};
// Who reacted with the emoji, the first to react first.
std::vector<Reactor> reactors(store::Conn& c, std::int64_t message_id, const std::string& emoji);

}  // namespace lw::api::reactions
