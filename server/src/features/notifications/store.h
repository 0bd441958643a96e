#pragma once
// A user's notification settings: per channel and per server, a level and a mute flag.
#include <cstdint>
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

}  // namespace lw::store
