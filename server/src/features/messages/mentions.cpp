/*
 * Works out which members a message addresses and keeps the mention index in line with it.
 * addressed_members looks first at the answered message and then at the text, filling a map keyed
 * by user id, so a member appears once however often they are named. That order matters: a name
 * found later overwrites Answered with Named. index_mentions clears the message's rows and inserts
 * one per map entry, so running it again gives the same rows.
 */
#include "features/messages/mentions.h"

#include <string>

namespace lw::store {

namespace {

bool name_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// "@anna" inside "@annabelle" names someone else.
bool names(const std::string& text, const std::string& at_name) {
  // A rejected hit does not end the search: in "@annabelle and @anna" the hit at 0 is followed by
  // "b", but the one at 15 ends the text and counts.
  for (auto at = text.find(at_name); at != std::string::npos; at = text.find(at_name, at + 1)) {
    auto end = at + at_name.size();
    if (end == text.size() || !name_char(text[end])) return true;
  }
  return false;
}

}  // namespace

std::map<std::int64_t, Addressed> addressed_members(Conn& c, const MessageRow& m) {
  std::map<std::int64_t, Addressed> out;
  if (!m.server_id) return out;
  if (m.reply_to) {
    auto s = c.prepare(
        "SELECT r.author_id FROM messages r "
        "JOIN members mb ON mb.server_id = ?3 AND mb.user_id = r.author_id "
        "WHERE r.id = ?1 AND r.channel_id = ?2");
    s.bind(1, *m.reply_to).bind(2, m.channel_id).bind(3, *m.server_id);
    // Answering oneself addresses nobody, and the join on members leaves out an author who has
    // left the server.
    if (s.step() && s.int64(0) != m.author_id) out[s.int64(0)] = Addressed::Answered;
  }
  if (m.content && m.content->find('@') != std::string::npos) {
    // Both functions take the text, then the part, and return 0 when it is absent, so only the
    // name differs. A null nickname makes its condition null, which never selects the member by
    // itself.
    const char* find = dialect(c, "instr", "strpos");
    // The database narrows the members down to those whose name occurs at all; the exact rule is
    // applied here.
    auto s = c.prepare(std::string("SELECT u.id, u.username, mb.nickname FROM members mb "
                                   "JOIN users u ON u.id = mb.user_id "
                                   "WHERE mb.server_id = ?1 AND mb.user_id <> ?2 AND (") +
                       find + "(?3, '@' || u.username) > 0 OR " + find + "(?3, '<@' || u.id || '>') > 0 OR " +
                       find + "(?3, '@' || mb.nickname) > 0)");
    s.bind(1, *m.server_id).bind(2, m.author_id).bind(3, *m.content);
    while (s.step()) {
      const auto id = s.int64(0);
      const auto nickname = s.opt_text(2);
      // Without the emptiness test, an empty nickname would search for a bare "@" and match any
      // that stands alone.
      if (names(*m.content, "@" + s.text(1)) ||
          (nickname && !nickname->empty() && names(*m.content, "@" + *nickname)) ||
          m.content->find("<@" + std::to_string(id) + ">") != std::string::npos)
        out[id] = Addressed::Named;
    }
  }
  return out;
}

void index_mentions(Conn& c, const MessageRow& m) {
  c.prepare("DELETE FROM message_mentions WHERE message_id = ?1").bind(1, m.id).run();
  for (const auto& who : addressed_members(c, m)) {
    auto s = c.prepare("INSERT INTO message_mentions (user_id, message_id, channel_id) VALUES (?1, ?2, ?3)");
    s.bind(1, who.first).bind(2, m.id).bind(3, m.channel_id);
    s.run();
  }
}

}  // namespace lw::store
