#pragma once
// The messages each user saved.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::saved {

struct SavedRef {
  std::int64_t id = 0;
  std::int64_t saved_at = 0;
};
// The new entry, or nullopt when the user had already saved the message.
std::optional<SavedRef> save(store::Conn& c, std::int64_t user_id, std::int64_t message_id, std::int64_t now);
std::optional<SavedRef> saved_entry(store::Conn& c, std::int64_t user_id, std::int64_t message_id);
// True when there was an entry to remove.
bool unsave(store::Conn& c, std::int64_t user_id, std::int64_t message_id);

struct SavedRow {
  std::int64_t id = 0, saved_at = 0;
  std::int64_t message_id = 0, channel_id = 0, server_id = 0;
  std::string server_name, channel_name, author_username;
  std::optional<std::string> author_avatar, content;
  std::int64_t created_at = 0;
};
// The user's entries whose message still exists and is visible at `now` (neither pending nor
// expired), the most recently saved first; whether the user may still read each is the caller's.
std::vector<SavedRow> saved_of(store::Conn& c, std::int64_t user_id, std::int64_t now);

}  // namespace lw::api::saved
