#pragma once
// What posting a message in a server channel requires, shared by the message POST and by the
// dispatch of scheduled messages: both read it inside the write that inserts the message.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/error.h"
#include "perm/access.h"
#include "store/communities.h"
#include "store/database.h"

namespace lw::api {

inline constexpr std::size_t k_max_message_length = 4000;

struct Poster {
  perm::Standing who;
  store::ChannelRow ch;
  std::uint64_t perms = 0;
  bool has(std::uint64_t flag) const { return (perms & flag) == flag; }
};

// The user may post in the channel of that server at `now`: a member who sees the channel (else
// 404), a channel that takes messages and is not archived, rules accepted where the server asks,
// not in a timeout, and the right to post in that kind of channel.
Expected<Poster> poster_in(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                           std::int64_t channel_id, std::int64_t now);

// Slow mode, inside the write that inserts the message: refused with the wait while the member's
// last post is too recent, else this post is recorded. Moderators are not held back.
Expected<Ok> slowmode_allows(store::Conn& c, const Poster& me, std::int64_t user_id, std::int64_t now);

// The "content" member trimmed and checked for length; nullopt when absent or empty.
Expected<std::optional<std::string>> message_content(const nlohmann::json& body);

// Whether the text asks to notify everyone (the poster must also hold the right).
bool mentions_everyone(const std::string& text);

}  // namespace lw::api
