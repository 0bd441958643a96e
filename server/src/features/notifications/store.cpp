#include "features/notifications/store.h"

#include "store/database.h"

namespace lw::store {

namespace {
// Both settings tables have one shape; only the table and its target column differ.
void upsert_setting(Conn& c, const char* sql, std::int64_t user_id, const NotificationSetting& n) {
  auto s = c.prepare(sql);
  s.bind(1, user_id).bind(2, n.target_id).bind(3, n.level).bind(4, static_cast<std::int64_t>(n.muted));
  s.run();
}

std::vector<NotificationSetting> read_all(Stmt& s) {
  std::vector<NotificationSetting> out;
  while (s.step()) out.push_back({s.int64(0), s.text(1), s.int64(2) != 0});
  return out;
}
}  // namespace

void set_channel_notification(Conn& c, std::int64_t user_id, const NotificationSetting& n) {
  upsert_setting(
      c,
      "INSERT INTO channel_notification_settings (user_id, channel_id, level, muted) "
      "VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (user_id, channel_id) DO UPDATE SET level = excluded.level, muted = excluded.muted",
      user_id, n);
}

void set_server_notification(Conn& c, std::int64_t user_id, const NotificationSetting& n) {
  upsert_setting(
      c,
      "INSERT INTO server_notification_overrides (user_id, server_id, level, muted) "
      "VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (user_id, server_id) DO UPDATE SET level = excluded.level, muted = excluded.muted",
      user_id, n);
}

std::vector<NotificationSetting> channel_notifications(Conn& c, std::int64_t user_id) {
  auto s = c.prepare(
      "SELECT n.channel_id, n.level, n.muted FROM channel_notification_settings n "
      "JOIN channels ch ON ch.id = n.channel_id "
      "JOIN members m ON m.server_id = ch.server_id AND m.user_id = n.user_id "
      "WHERE n.user_id = ?1 ORDER BY n.channel_id");
  s.bind(1, user_id);
  return read_all(s);
}

std::vector<NotificationSetting> server_notifications(Conn& c, std::int64_t user_id) {
  auto s = c.prepare(
      "SELECT n.server_id, n.level, n.muted FROM server_notification_overrides n "
      "JOIN members m ON m.server_id = n.server_id AND m.user_id = n.user_id "
      "WHERE n.user_id = ?1 ORDER BY n.server_id");
  s.bind(1, user_id);
  return read_all(s);
}

}  // namespace lw::store
