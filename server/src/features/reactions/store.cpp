/*
 * Keeps reactions as rows keyed by message, emoji and user. Both writes report through the
 * affected row count whether they changed anything, and the routes publish an event only when they
 * did.
 */
#include "features/reactions/store.h"

namespace lw::api::reactions {

bool emoji_on_message(store::Conn& c, std::int64_t message_id, const std::string& emoji) {
  auto s = c.prepare("SELECT 1 FROM reactions WHERE message_id = ?1 AND emoji = ?2 LIMIT 1");
  s.bind(1, message_id).bind(2, emoji);
  return s.step();
}

bool add_reaction(store::Conn& c, std::int64_t message_id, const std::string& emoji, std::int64_t user_id,
                  std::int64_t now) {
  // Concurrent identical adds: the key lets exactly one insert through, and only that one reports it.
  auto s = c.prepare(
      "INSERT INTO reactions (message_id, emoji, user_id, created_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (message_id, emoji, user_id) DO NOTHING");
  s.bind(1, message_id).bind(2, emoji).bind(3, user_id).bind(4, now);
  s.run();
  // A new row counts 1 and a conflict counts 0, so a repeated add returns false and keeps its
  // first created_at.
  return c.changes() > 0;
}

bool remove_reaction(store::Conn& c, std::int64_t message_id, const std::string& emoji,
                     std::int64_t user_id) {
  auto s = c.prepare("DELETE FROM reactions WHERE message_id = ?1 AND emoji = ?2 AND user_id = ?3");
  s.bind(1, message_id).bind(2, emoji).bind(3, user_id);
  s.run();
  // Zero rows deleted means the user had no such reaction, which is not an error.
  return c.changes() > 0;
}

// Equal timestamps are ordered by user id, so the list stays stable between calls.
std::vector<Reactor> reactors(store::Conn& c, std::int64_t message_id, const std::string& emoji) {
  auto s = c.prepare(
      "SELECT r.user_id, u.username, u.avatar FROM reactions r JOIN users u ON u.id = r.user_id "
      "WHERE r.message_id = ?1 AND r.emoji = ?2 ORDER BY r.created_at, r.user_id");
  s.bind(1, message_id).bind(2, emoji);
  std::vector<Reactor> out;
  while (s.step()) out.push_back({s.int64(0), s.text(1), s.opt_text(2)});
  return out;
}

}  // namespace lw::api::reactions
