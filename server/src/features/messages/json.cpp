#include "features/messages/json.h"

#include <string>
#include <unordered_map>

#include "util/ids.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;

json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt_id(const std::optional<std::int64_t>& v) { return v ? json(id_to_string(*v)) : json(nullptr); }
json opt_time(const std::optional<std::int64_t>& v) { return v ? json(iso8601(*v)) : json(nullptr); }

// A JSON array of the ids, bound as one parameter and opened with json_each: one cached statement
// whatever the page's size.
std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

struct Author {
  std::string username;
  std::optional<std::string> avatar;
};

struct Answered {
  std::int64_t channel_id = 0;
  std::optional<std::string> content;
  std::string username;
};

}  // namespace

json messages_json(store::Conn& c, const std::vector<store::MessageRow>& rows, std::int64_t viewer_id) {
  json out = json::array();
  if (rows.empty()) return out;

  std::vector<std::int64_t> ids, authors, replies;
  for (const auto& m : rows) {
    ids.push_back(m.id);
    authors.push_back(m.author_id);
    if (m.reply_to) replies.push_back(*m.reply_to);
  }

  std::unordered_map<std::int64_t, Author> by_author;
  {
    auto s =
        c.prepare("SELECT id, username, avatar FROM users WHERE id IN (SELECT value FROM json_each(?1))");
    s.bind(1, id_list(authors));
    while (s.step()) by_author[s.int64(0)] = {s.text(1), s.opt_text(2)};
  }

  std::unordered_map<std::int64_t, json> files;
  {
    auto s = c.prepare(
        "SELECT message_id, id, stored_name, filename, content_type, size, expires_at FROM attachments "
        "WHERE message_id IN (SELECT value FROM json_each(?1)) ORDER BY message_id, id");
    s.bind(1, id_list(ids));
    while (s.step()) {
      auto& list = files[s.int64(0)];
      if (list.is_null()) list = json::array();
      list.push_back({{"id", id_to_string(s.int64(1))},
                      {"url", "/uploads/" + s.text(2)},
                      {"filename", s.text(3)},
                      {"content_type", s.text(4)},
                      {"size", s.int64(5)},
                      {"expires_at", s.is_null(6) ? json(nullptr) : json(iso8601(s.int64(6)))}});
    }
  }

  // One chip per emoji, in the order each emoji was first used on the message.
  std::unordered_map<std::int64_t, json> chips;
  {
    auto s = c.prepare(
        "SELECT message_id, emoji, COUNT(*), MAX(user_id = ?2), MIN(created_at) AS first FROM reactions "
        "WHERE message_id IN (SELECT value FROM json_each(?1)) GROUP BY message_id, emoji "
        "ORDER BY message_id, first, emoji");
    s.bind(1, id_list(ids)).bind(2, viewer_id);
    while (s.step()) {
      auto& list = chips[s.int64(0)];
      if (list.is_null()) list = json::array();
      list.push_back({{"emoji", s.text(1)}, {"count", s.int64(2)}, {"me", s.int64(3) != 0}});
    }
  }

  std::unordered_map<std::int64_t, Answered> answered;
  if (!replies.empty()) {
    auto s = c.prepare(
        "SELECT m.id, m.channel_id, m.content, u.username FROM messages m JOIN users u ON u.id = m.author_id "
        "WHERE m.id IN (SELECT value FROM json_each(?1))");
    s.bind(1, id_list(replies));
    while (s.step()) answered[s.int64(0)] = {s.int64(1), s.opt_text(2), s.text(3)};
  }

  for (const auto& m : rows) {
    auto author = by_author.find(m.author_id);
    json reply_user = nullptr, reply_content = nullptr;
    if (m.reply_to) {
      // Only an answer within the same channel is ever joined: another channel's text never leaks.
      auto it = answered.find(*m.reply_to);
      if (it != answered.end() && it->second.channel_id == m.channel_id) {
        reply_user = it->second.username;
        reply_content = opt_text(it->second.content);
      }
    }
    auto f = files.find(m.id);
    auto r = chips.find(m.id);
    json j = {
        {"id", id_to_string(m.id)},
        {"channel_id", id_to_string(m.channel_id)},
        {"server_id", opt_id(m.server_id)},
        {"author_id", id_to_string(m.author_id)},
        {"author_username", author != by_author.end() ? json(author->second.username) : json("")},
        {"author_avatar", author != by_author.end() ? opt_text(author->second.avatar) : json(nullptr)},
        // Neither verified nor bot accounts exist yet.
        {"author_verified", false},
        {"author_is_bot", false},
        {"content", opt_text(m.content)},
        {"created_at", iso8601(m.created_at)},
        {"edited_at", opt_time(m.edited_at)},
        {"expires_at", opt_time(m.expires_at)},
        {"pinned", m.pinned},
        {"reply_to", opt_id(m.reply_to)},
        {"reply_to_username", reply_user},
        {"reply_to_content", reply_content},
        {"forward_from_id", opt_id(m.forward_from_id)},
        {"forward_from_username", opt_text(m.forward_from_username)},
        {"attachments", f != files.end() ? f->second : json::array()},
        {"reactions", r != chips.end() ? r->second : json::array()},
        {"poll_id", opt_id(m.poll_id)},
        {"mention_everyone", m.mention_everyone},
    };
    if (m.type == "system") j["type"] = "system";
    out.push_back(std::move(j));
  }
  return out;
}

json message_json(store::Conn& c, const store::MessageRow& m, std::int64_t viewer_id) {
  return messages_json(c, {m}, viewer_id)[0];
}

}  // namespace lw::api
