#include "features/activity/record.h"

#include <map>
#include <optional>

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

bool name_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// "@anna" inside "@annabelle" names someone else; the unread mentions read names the same way.
bool names(const std::string& text, const std::string& at_name) {
  for (auto at = text.find(at_name); at != std::string::npos; at = text.find(at_name, at + 1)) {
    auto end = at + at_name.size();
    if (end == text.size() || !name_char(text[end])) return true;
  }
  return false;
}

}  // namespace

void record_message(store::Conn& c, const store::MessageRow& m) {
  if (!m.server_id) return;
  // One entry per person: being named outweighs being answered.
  std::map<std::int64_t, const char*> told;
  if (m.reply_to) {
    auto s = c.prepare("SELECT author_id FROM messages WHERE id = ?1 AND channel_id = ?2");
    s.bind(1, *m.reply_to).bind(2, m.channel_id);
    if (s.step() && s.int64(0) != m.author_id) told[s.int64(0)] = "reply";
  }
  if (m.content && m.content->find('@') != std::string::npos) {
    const char* find = store::dialect(c, "instr", "strpos");
    // The database narrows the members down to those whose name occurs at all; the exact rule
    // is applied here.
    auto s =
        c.prepare(std::string("SELECT u.id, u.username FROM members mb JOIN users u ON u.id = mb.user_id "
                              "WHERE mb.server_id = ?1 AND mb.user_id <> ?2 AND (") +
                  find + "(?3, '@' || u.username) > 0 OR " + find + "(?3, '<@' || u.id || '>') > 0)");
    s.bind(1, *m.server_id).bind(2, m.author_id).bind(3, *m.content);
    while (s.step()) {
      const auto id = s.int64(0);
      if (names(*m.content, "@" + s.text(1)) ||
          m.content->find("<@" + std::to_string(id) + ">") != std::string::npos)
        told[id] = "mention";
    }
  }
  for (const auto& [user, type] : told)
    insert(c, {type, user, m.author_id, m.server_id, m.channel_id, m.id, std::nullopt, m.created_at});
  if (m.mention_everyone)
    insert(c, {"mention", std::nullopt, m.author_id, m.server_id, m.channel_id, m.id, std::nullopt,
               m.created_at});
}

void record_reaction(store::Conn& c, std::int64_t message_id, std::int64_t user_id, const std::string& emoji,
                     std::int64_t now) {
  auto s = c.prepare("SELECT author_id, server_id, channel_id FROM messages WHERE id = ?1");
  s.bind(1, message_id);
  if (!s.step() || s.int64(0) == user_id || s.is_null(1)) return;
  const auto author = s.int64(0), server = s.int64(1), channel = s.int64(2);
  auto seen = c.prepare(
      "SELECT 1 FROM activity WHERE message_id = ?1 AND type = 'reaction' AND user_id = ?2 AND actor_id = ?3 "
      "AND detail = ?4");
  seen.bind(1, message_id).bind(2, author).bind(3, user_id).bind(4, emoji);
  if (seen.step()) return;
  insert(c, {"reaction", author, user_id, server, channel, message_id, emoji, now});
}

void record_join(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now) {
  insert(c, {"server_join", std::nullopt, user_id, server_id, std::nullopt, std::nullopt, std::nullopt, now});
}

void record_pin(store::Conn& c, const store::MessageRow& m, std::int64_t user_id, std::int64_t now) {
  if (!m.server_id) return;
  insert(c, {"message_pin", std::nullopt, user_id, m.server_id, m.channel_id, m.id, std::nullopt, now});
}

}  // namespace lw::api::activity
