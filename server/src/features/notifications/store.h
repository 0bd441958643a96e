#pragma once
// A user's notification settings: per channel and per server, a level and a mute flag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lw::store {

class Conn;

struct NotificationSetting {
  std::int64_t target_id;  // the channel or the server
  std::string level;       // "inherit", "all", "mentions" or "nothing"
  bool muted;
};

void set_channel_notification(Conn& c, std::int64_t user_id, const NotificationSetting& s);
void set_server_notification(Conn& c, std::int64_t user_id, const NotificationSetting& s);
// Only the channels and servers the user is still a member of.
std::vector<NotificationSetting> channel_notifications(Conn& c, std::int64_t user_id);
std::vector<NotificationSetting> server_notifications(Conn& c, std::int64_t user_id);

struct MentionEntry {
  std::int64_t message_id = 0, channel_id = 0, server_id = 0;
  std::string channel_name, server_name, author_username;
  std::optional<std::string> author_avatar, content;
  std::int64_t created_at = 0;
};
// The newest messages of others in `channels` (those the user may view) that name or answer the
// user, or were sent to everyone after the user joined, past the user's read marker in their
// channel; neither pending nor expired at `now`.
std::vector<MentionEntry> recent_mentions(Conn& c, std::int64_t user_id,
                                          const std::vector<std::int64_t>& channels, std::int64_t now,
                                          int limit);

}  // namespace lw::store
