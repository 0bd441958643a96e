/*
 * Stores and reads each user's saved messages, at most one entry per user and message. save leaves
 * an existing entry untouched and returns nothing, and saved_entry then fetches the one already
 * there; both belong in one transaction. saved_of joins each entry to its message, channel, server
 * and author for display, and does not look at the reader's rights.
 */
#include "features/saved/store.h"

#include "util/ids.h"

namespace lw::api::saved {

std::optional<SavedRef> save(store::Conn& c, std::int64_t user_id, std::int64_t message_id,
                             std::int64_t now) {
  const auto id = next_id();
  auto s = c.prepare(
      "INSERT INTO saved_messages (id, user_id, message_id, saved_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (user_id, message_id) DO NOTHING");
  s.bind(1, id).bind(2, user_id).bind(3, message_id).bind(4, now);
  s.run();
  // On a conflict the new id was never stored, so it must not be returned.
  if (c.changes() == 0) return std::nullopt;
  return SavedRef{id, now};
}

std::optional<SavedRef> saved_entry(store::Conn& c, std::int64_t user_id, std::int64_t message_id) {
  auto s = c.prepare("SELECT id, saved_at FROM saved_messages WHERE user_id = ?1 AND message_id = ?2");
  s.bind(1, user_id).bind(2, message_id);
  if (!s.step()) return std::nullopt;
  return SavedRef{s.int64(0), s.int64(1)};
}

bool unsave(store::Conn& c, std::int64_t user_id, std::int64_t message_id) {
  auto s = c.prepare("DELETE FROM saved_messages WHERE user_id = ?1 AND message_id = ?2");
  s.bind(1, user_id).bind(2, message_id);
  s.run();
  return c.changes() > 0;
}

std::vector<SavedRow> saved_of(store::Conn& c, std::int64_t user_id, std::int64_t now) {
  // The columns are read by index below, so this list and those indexes must change together.
  // Entries saved in the same millisecond are ordered by id, which keeps the list stable between
  // calls.
  auto s = c.prepare(
      "SELECT sm.id, sm.saved_at, m.id, m.channel_id, m.server_id, sv.name, ch.name, u.username, u.avatar, "
      "m.content, m.created_at FROM saved_messages sm "
      "JOIN messages m ON m.id = sm.message_id JOIN channels ch ON ch.id = m.channel_id "
      "JOIN servers sv ON sv.id = m.server_id JOIN users u ON u.id = m.author_id "
      "WHERE sm.user_id = ?1 AND m.pending_until IS NULL AND (m.expires_at IS NULL OR m.expires_at > ?2) "
      "ORDER BY sm.saved_at DESC, sm.id DESC");
  s.bind(1, user_id).bind(2, now);
  std::vector<SavedRow> out;
  while (s.step()) {
    SavedRow r;
    r.id = s.int64(0);
    r.saved_at = s.int64(1);
    r.message_id = s.int64(2);
    r.channel_id = s.int64(3);
    r.server_id = s.int64(4);
    r.server_name = s.text(5);
    r.channel_name = s.text(6);
    r.author_username = s.text(7);
    r.author_avatar = s.opt_text(8);
    r.content = s.opt_text(9);
    r.created_at = s.int64(10);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace lw::api::saved
