#include "features/messages/store.h"

#include <algorithm>

#include "util/ids.h"

namespace lw::store {

namespace {

#define LW_MESSAGE_COLUMNS                                                                               \
  "id, channel_id, server_id, author_id, content, created_at, edited_at, expires_at, pinned, reply_to, " \
  "forward_from_id, forward_from_username, poll_id, type, mention_everyone, pending_until"

// What readers may see at a given time (bound as ?2).
#define LW_VISIBLE "pending_until IS NULL AND (expires_at IS NULL OR expires_at > ?2)"

std::optional<std::int64_t> opt_int(const Stmt& s, int col) {
  return s.is_null(col) ? std::nullopt : std::optional(s.int64(col));
}

MessageRow read_message(const Stmt& s) {
  MessageRow m;
  m.id = s.int64(0);
  m.channel_id = s.int64(1);
  m.server_id = opt_int(s, 2);
  m.author_id = s.int64(3);
  m.content = s.opt_text(4);
  m.created_at = s.int64(5);
  m.edited_at = opt_int(s, 6);
  m.expires_at = opt_int(s, 7);
  m.pinned = s.int64(8) != 0;
  m.reply_to = opt_int(s, 9);
  m.forward_from_id = opt_int(s, 10);
  m.forward_from_username = s.opt_text(11);
  m.poll_id = opt_int(s, 12);
  m.type = s.opt_text(13);
  m.mention_everyone = s.int64(14) != 0;
  m.pending_until = opt_int(s, 15);
  return m;
}

std::vector<MessageRow> read_all(Stmt& s) {
  std::vector<MessageRow> out;
  while (s.step()) out.push_back(read_message(s));
  return out;
}

}  // namespace

std::optional<MessageRow> message_in_channel(Conn& c, std::int64_t id, std::int64_t channel_id) {
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE id = ?1 AND channel_id = ?2");
  s.bind(1, id).bind(2, channel_id);
  if (!s.step()) return std::nullopt;
  return read_message(s);
}

std::optional<MessageRow> message_by_id(Conn& c, std::int64_t id) {
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_message(s);
}

std::vector<MessageRow> latest_messages(Conn& c, std::int64_t channel_id, int limit, std::int64_t now) {
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE channel_id = ?1 AND " LW_VISIBLE
                     " ORDER BY id DESC LIMIT ?3");
  s.bind(1, channel_id).bind(2, now).bind(3, limit);
  auto out = read_all(s);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<MessageRow> messages_before(Conn& c, std::int64_t channel_id, std::int64_t before_id, int limit,
                                        std::int64_t now) {
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE channel_id = ?1 AND " LW_VISIBLE
                     " AND id < ?3 ORDER BY id DESC LIMIT ?4");
  s.bind(1, channel_id).bind(2, now).bind(3, before_id).bind(4, limit);
  auto out = read_all(s);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<MessageRow> messages_around(Conn& c, std::int64_t channel_id, std::int64_t id, int limit,
                                        std::int64_t now) {
  auto older = messages_before(c, channel_id, id, limit - 1, now);
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE channel_id = ?1 AND " LW_VISIBLE
                     " AND id >= ?3 ORDER BY id ASC LIMIT ?4");
  s.bind(1, channel_id).bind(2, now).bind(3, id).bind(4, limit);
  auto newer = read_all(s);  // the message itself first, when visible
  // Half before it; where one side runs short, the other fills the page.
  const auto want = static_cast<std::size_t>(limit);
  std::size_t take_older = std::min(older.size(), (want - 1) / 2);
  std::size_t take_newer = std::min(newer.size(), want - take_older);
  take_older = std::min(older.size(), want - take_newer);
  std::vector<MessageRow> out(older.end() - static_cast<std::ptrdiff_t>(take_older), older.end());
  out.insert(out.end(), newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(take_newer));
  return out;
}

std::vector<MessageRow> pinned_messages(Conn& c, std::int64_t channel_id, std::int64_t now) {
  auto s = c.prepare("SELECT " LW_MESSAGE_COLUMNS " FROM messages WHERE channel_id = ?1 AND " LW_VISIBLE
                     " AND pinned = 1 ORDER BY id DESC");
  s.bind(1, channel_id).bind(2, now);
  return read_all(s);
}

void insert_message(Conn& c, const MessageRow& m) {
  auto s = c.prepare("INSERT INTO messages (" LW_MESSAGE_COLUMNS
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
  s.bind(1, m.id)
      .bind(2, m.channel_id)
      .bind(3, m.server_id)
      .bind(4, m.author_id)
      .bind(5, m.content)
      .bind(6, m.created_at)
      .bind(7, m.edited_at)
      .bind(8, m.expires_at)
      .bind(9, static_cast<std::int64_t>(m.pinned))
      .bind(10, m.reply_to)
      .bind(11, m.forward_from_id)
      .bind(12, m.forward_from_username)
      .bind(13, m.poll_id)
      .bind(14, m.type)
      .bind(15, static_cast<std::int64_t>(m.mention_everyone))
      .bind(16, m.pending_until);
  s.run();
}

void update_message_content(Conn& c, std::int64_t id, const std::string& content, std::int64_t edited_at) {
  auto s = c.prepare("UPDATE messages SET content = ?2, edited_at = ?3 WHERE id = ?1");
  s.bind(1, id).bind(2, content).bind(3, edited_at);
  s.run();
}

void delete_message(Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM messages WHERE id = ?1");
  s.bind(1, id);
  s.run();
}

void set_message_pinned(Conn& c, std::int64_t id, bool pinned) {
  auto s = c.prepare("UPDATE messages SET pinned = ?2 WHERE id = ?1");
  s.bind(1, id).bind(2, static_cast<std::int64_t>(pinned));
  s.run();
}

void insert_message_edit(Conn& c, std::int64_t message_id, const MessageEdit& e) {
  auto s =
      c.prepare("INSERT INTO message_edits (id, message_id, content, edited_at) VALUES (?1, ?2, ?3, ?4)");
  s.bind(1, next_id()).bind(2, message_id).bind(3, e.content).bind(4, e.edited_at);
  s.run();
}

std::vector<MessageEdit> message_edits(Conn& c, std::int64_t message_id) {
  auto s = c.prepare("SELECT content, edited_at FROM message_edits WHERE message_id = ?1 ORDER BY id");
  s.bind(1, message_id);
  std::vector<MessageEdit> out;
  while (s.step()) out.push_back({s.opt_text(0), s.int64(1)});
  return out;
}

std::optional<std::int64_t> last_slowmode_post(Conn& c, std::int64_t channel_id, std::int64_t user_id) {
  auto s = c.prepare("SELECT posted_at FROM slowmode_posts WHERE channel_id = ?1 AND user_id = ?2");
  s.bind(1, channel_id).bind(2, user_id);
  if (!s.step()) return std::nullopt;
  return s.int64(0);
}

void record_slowmode_post(Conn& c, std::int64_t channel_id, std::int64_t user_id, std::int64_t at) {
  auto s = c.prepare(
      "INSERT INTO slowmode_posts (channel_id, user_id, posted_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (channel_id, user_id) DO UPDATE SET posted_at = excluded.posted_at");
  s.bind(1, channel_id).bind(2, user_id).bind(3, at);
  s.run();
}

std::vector<ExpiredMessage> expired_messages(Conn& c, std::int64_t now, int limit) {
  auto s = c.prepare(
      "SELECT id, channel_id, server_id FROM messages WHERE expires_at IS NOT NULL AND expires_at <= ?1 "
      "ORDER BY expires_at LIMIT ?2");
  s.bind(1, now).bind(2, limit);
  std::vector<ExpiredMessage> out;
  while (s.step()) out.push_back({s.int64(0), s.int64(1), opt_int(s, 2)});
  return out;
}

namespace {

std::int64_t read_marker(Conn& c, std::int64_t channel_id, std::int64_t user_id) {
  auto s = c.prepare("SELECT last_read_id FROM read_states WHERE user_id = ?1 AND channel_id = ?2");
  s.bind(1, user_id).bind(2, channel_id);
  return s.step() ? s.int64(0) : 0;
}

}  // namespace

int unread_count(Conn& c, std::int64_t channel_id, std::int64_t user_id, std::int64_t now, int cap) {
  auto s = c.prepare(
      "SELECT COUNT(*) FROM (SELECT 1 FROM messages WHERE channel_id = ?1 AND id > ?3 AND author_id != ?4 "
      "AND "
      "pending_until IS NULL AND (expires_at IS NULL OR expires_at > ?2) LIMIT ?5) AS recent");
  s.bind(1, channel_id)
      .bind(2, now)
      .bind(3, read_marker(c, channel_id, user_id))
      .bind(4, user_id)
      .bind(5, cap);
  s.step();
  return static_cast<int>(s.int64(0));
}

}  // namespace lw::store
