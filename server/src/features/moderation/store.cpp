#include "features/moderation/store.h"

#include "util/text.h"

namespace lw::api::moderation {

void set_timeout(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                 std::optional<std::int64_t> until) {
  c.prepare("UPDATE members SET timeout_until = ?3 WHERE server_id = ?1 AND user_id = ?2")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, until)
      .run();
}

bool timed_out(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now) {
  return c.prepare("SELECT 1 FROM members WHERE server_id = ?1 AND user_id = ?2 AND timeout_until > ?3")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, now)
      .step();
}

std::vector<EndedTimeout> clear_ended_timeouts(store::Conn& c, std::int64_t now) {
  std::vector<EndedTimeout> out;
  {
    auto s = c.prepare(
        "SELECT server_id, user_id FROM members WHERE timeout_until IS NOT NULL AND timeout_until <= ?1");
    s.bind(1, now);
    while (s.step()) out.push_back({s.int64(0), s.int64(1)});
  }
  c.prepare("UPDATE members SET timeout_until = NULL WHERE timeout_until IS NOT NULL AND timeout_until <= ?1")
      .bind(1, now)
      .run();
  return out;
}

int purge_messages(store::Conn& c, std::int64_t channel_id, std::optional<std::int64_t> before, int limit) {
  c.prepare(
       "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE channel_id = ?1 "
       "AND (CAST(?2 AS BIGINT) IS NULL OR created_at < ?2) ORDER BY id DESC LIMIT ?3)")
      .bind(1, channel_id)
      .bind(2, before)
      .bind(3, limit)
      .run();
  return c.changes();
}

std::vector<FoundUser> search_users(store::Conn& c, const std::string& prefix,
                                    std::optional<std::int64_t> server_id, int limit) {
  // The user's text is matched literally: LIKE's wildcards and the escape itself are escaped.
  std::string pattern;
  for (char ch : fold_case(prefix)) {
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  pattern += '%';
  auto s = c.prepare(
      "SELECT u.id, u.username, u.discriminator, u.avatar FROM users u "
      "WHERE u.username_key LIKE ?1 ESCAPE '\\' "
      "AND (CAST(?2 AS BIGINT) IS NULL OR EXISTS (SELECT 1 FROM members m WHERE m.server_id = ?2 AND "
      "m.user_id = u.id)) "
      "ORDER BY u.username_key LIMIT ?3");
  s.bind(1, pattern).bind(2, server_id).bind(3, limit);
  std::vector<FoundUser> out;
  while (s.step()) out.push_back({s.int64(0), s.text(1), s.text(2), s.opt_text(3)});
  return out;
}

}  // namespace lw::api::moderation
