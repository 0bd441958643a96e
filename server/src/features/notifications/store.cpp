/*
 * Stores and reads each user's notification settings for channels and servers, and lists the
 * mentions they have not read yet, as SQL on the connection the caller passes in. The two setters
 * differ only in their statement and share one upsert helper; the two getters share one row
 * reader. Both getters join on membership, so a setting for a server the user has left may stay
 * stored but is not returned.
 */
#include "features/notifications/store.h"

#include "store/database.h"
#include "util/ids.h"

namespace lw::store {

namespace {
// Both settings tables have one shape; only the table and its target column differ.
void upsert_setting(Conn& c, const char* sql, std::int64_t user_id, const NotificationSetting& n) {
  // Binding is by position, so both statements must keep ?1 user, ?2 target, ?3 level, ?4 muted.
  // The level is stored as given, without a check here.
  auto s = c.prepare(sql);
  s.bind(1, user_id).bind(2, n.target_id).bind(3, n.level).bind(4, static_cast<std::int64_t>(n.muted));
  s.run();
}

std::vector<NotificationSetting> read_all(Stmt& s) {
  // Each query passed in must select the target id, the level and the mute flag in that order; any
  // nonzero flag reads as muted.
  std::vector<NotificationSetting> out;
  while (s.step()) out.push_back({s.int64(0), s.text(1), s.int64(2) != 0});
  return out;
}
}  // namespace

// Setting the same channel again overwrites the row: ("all", false) then ("nothing", true) leaves
// one row holding the second pair. The conflict clause relies on a unique key over exactly
// (user_id, channel_id).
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
  // The setting holds no server, so membership is reached through the channel's own server.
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

// UNION drops duplicates, so a message that both names the user and addresses everyone is listed
// once. The join date limits only the broadcasts. A channel without a read marker counts from 0,
// so all its mentions are unread; with a marker at 50, mentions 48, 50 and 53 yield only 53.
std::vector<MentionEntry> recent_mentions(Conn& c, std::int64_t user_id,
                                          const std::vector<std::int64_t>& channels, std::int64_t now,
                                          int limit) {
  // Two branches, each on its own index: the rows naming the user, and the channels' broadcasts.
  auto s = c.prepare(
      "SELECT m.id, m.channel_id, m.server_id, ch.name, sv.name, u.username, u.avatar, m.content, "
      "m.created_at "
      "FROM (SELECT message_id AS id FROM message_mentions WHERE user_id = ?1 AND channel_id IN " +
      ids_in(c, 2) +
      "      UNION "
      "      SELECT e.id FROM messages e JOIN members mb ON mb.server_id = e.server_id AND mb.user_id = ?1 "
      "      WHERE e.mention_everyone = 1 AND e.channel_id IN " +
      ids_in(c, 2) +
      " AND e.created_at >= mb.joined_at) AS mine "
      "JOIN messages m ON m.id = mine.id "
      "JOIN channels ch ON ch.id = m.channel_id "
      "JOIN servers sv ON sv.id = m.server_id "
      "JOIN users u ON u.id = m.author_id "
      "LEFT JOIN read_states rs ON rs.user_id = ?1 AND rs.channel_id = m.channel_id "
      "WHERE m.author_id <> ?1 AND m.id > COALESCE(rs.last_read_id, 0) AND m.pending_until IS NULL AND "
      "  (m.expires_at IS NULL OR m.expires_at > ?3) "
      "ORDER BY m.id DESC LIMIT ?4");
  // The channel list is bound once as ?2 and serves both branches of the union, which is why both
  // are built with the number 2.
  s.bind(1, user_id).bind(2, id_array(channels)).bind(3, now).bind(4, limit);
  std::vector<MentionEntry> out;
  while (s.step())
    out.push_back({s.int64(0), s.int64(1), s.int64(2), s.text(3), s.text(4), s.text(5), s.opt_text(6),
                   s.opt_text(7), s.int64(8)});
  return out;
}

}  // namespace lw::store
