#pragma once
// Reading the activity feed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::activity {

struct FeedRow {
  std::int64_t id = 0;
  std::string type;
  std::optional<std::string> detail;
  std::int64_t created_at = 0;
  std::string actor_username;
  std::optional<std::string> actor_avatar;
  std::optional<std::int64_t> server_id, channel_id, message_id;
  std::optional<std::string> server_name, channel_name, content;
};

// What concerns the user, the newest first: entries addressed to them, and those of the servers
// they belong to made by others since they joined; only in `viewable_channels` (or in no channel),
// and only about messages readers still see at `now`.
std::vector<FeedRow> feed(store::Conn& c, std::int64_t user_id,
                          const std::vector<std::int64_t>& viewable_channels, std::int64_t now, int offset,
                          int limit);

}  // namespace lw::api::activity
