/*
 * Turns messages, reactions, joins and pins into rows of the activity table, all through one
 * insert helper. An entry either names the member it is for or leaves user_id empty, in which case
 * the feed query matches it to the members of the server. The functions work on the caller's
 * connection, and what happens on messages outside a server leaves no entry.
 */
#include "features/activity/record.h"

#include <optional>

#include "features/messages/mentions.h"
#include "util/ids.h"

namespace lw::api::activity {

namespace {

struct Entry {
  const char* type;
  std::optional<std::int64_t> user_id;  // none: the server's members who may view the channel
  std::int64_t actor_id = 0;
  std::optional<std::int64_t> server_id, channel_id, message_id;
  std::optional<std::string> detail;
  std::int64_t created_at = 0;
};

void insert(store::Conn& c, const Entry& e) {
  auto s = c.prepare(
      "INSERT INTO activity (id, type, user_id, actor_id, server_id, channel_id, message_id, detail, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  // The feed sorts by this id, not by created_at, so ids have to grow over time for the newest
  // entry to come first.
  s.bind(1, next_id())
      .bind(2, e.type)
      .bind(3, e.user_id)
      .bind(4, e.actor_id)
      .bind(5, e.server_id)
      .bind(6, e.channel_id)
      .bind(7, e.message_id)
      .bind(8, e.detail)
      .bind(9, e.created_at);
  s.run();
}

}  // namespace

void record_message(store::Conn& c, const store::MessageRow& m) {
  if (!m.server_id) return;
  for (const auto& [user, how] : store::addressed_members(c, m))
    insert(c, {how == store::Addressed::Named ? "mention" : "reply", user, m.author_id, m.server_id,
               m.channel_id, m.id, std::nullopt, m.created_at});
  if (m.mention_everyone)
    insert(c, {"mention", std::nullopt, m.author_id, m.server_id, m.channel_id, m.id, std::nullopt,
               m.created_at});
}

void record_reaction(store::Conn& c, std::int64_t message_id, std::int64_t user_id, const std::string& emoji,
                     std::int64_t now) {
  auto s = c.prepare("SELECT author_id, server_id, channel_id FROM messages WHERE id = ?1");
  s.bind(1, message_id);
  // Column 1 is server_id: a reaction outside any server is dropped, as are a missing message and
  // a reaction to one's own message.
  if (!s.step() || s.int64(0) == user_id || s.is_null(1)) return;
  const auto author = s.int64(0), server = s.int64(1), channel = s.int64(2);
  // Matched on message, author, reactor and emoji, so a different emoji from the same person still
  // gets its own entry.
  auto seen = c.prepare(
      "SELECT 1 FROM activity WHERE message_id = ?1 AND type = 'reaction' AND user_id = ?2 AND actor_id = ?3 "
      "AND detail = ?4");
  seen.bind(1, message_id).bind(2, author).bind(3, user_id).bind(4, emoji);
  if (seen.step()) return;
  insert(c, {"reaction", author, user_id, server, channel, message_id, emoji, now});
}

void record_join(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now) {
  // The joiner is the actor, and the feed leaves out shared entries made by the reader, so they do
  // not see their own join.
  insert(c, {"server_join", std::nullopt, user_id, server_id, std::nullopt, std::nullopt, std::nullopt, now});
}

void record_pin(store::Conn& c, const store::MessageRow& m, std::int64_t user_id, std::int64_t now) {
  if (!m.server_id) return;
  insert(c, {"message_pin", std::nullopt, user_id, m.server_id, m.channel_id, m.id, std::nullopt, now});
}

}  // namespace lw::api::activity
