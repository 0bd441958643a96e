/*
 * Turns message rows into the JSON that clients receive. messages_text first gathers everything
 * the page refers to, with one lookup each for authors, files, reactions and answered messages,
 * into maps keyed by id; a single pass over the rows then writes each record from those maps. The
 * number of queries therefore does not grow with the page. message_json runs the same path for one
 * row and parses the result, so a record in an event has the same fields as one in a page.
 */
#include "features/messages/json.h"

#include <string>
#include <unordered_map>

#include "features/uploads/store.h"
#include "util/ids.h"
#include "util/json_writer.h"
#include "util/time.h"

namespace lw::api {

namespace {

struct Author {
  std::string username;
  std::optional<std::string> avatar;
};

// The channel is kept so that the writing pass can compare it with the channel of the answering
// message.
struct Answered {
  std::int64_t channel_id = 0;
  std::optional<std::string> content;
  std::string username;
};

struct Chip {
  std::string emoji;
  std::int64_t count = 0;
  bool me = false;
};

void write_id(JsonWriter& w, const std::optional<std::int64_t>& id) {
  id ? w.string(id_to_string(*id)) : w.null();
}

void write_time(JsonWriter& w, const std::optional<std::int64_t>& ms) {
  ms ? w.string(iso8601(*ms)) : w.null();
}

}  // namespace

std::string messages_text(store::Conn& c, const std::vector<store::MessageRow>& rows,
                          std::int64_t viewer_id) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  // An empty page ends here as "[]", before any query is built on an empty id list.
  if (rows.empty()) {
    w.end_array();
    return out;
  }

  // Authors and replies may hold the same id several times; they only feed IN conditions and the
  // results land in maps, so duplicates change nothing.
  std::vector<std::int64_t> ids, authors, replies;
  for (const auto& m : rows) {
    ids.push_back(m.id);
    authors.push_back(m.author_id);
    if (m.reply_to) replies.push_back(*m.reply_to);
  }
  const auto id_list = id_array(ids);

  std::unordered_map<std::int64_t, Author> by_author;
  {
    auto s = c.prepare("SELECT id, username, avatar FROM users WHERE id IN " + store::ids_in(c, 1));
    s.bind(1, id_array(authors));
    while (s.step()) by_author[s.int64(0)] = {s.text(1), s.opt_text(2)};
  }

  std::unordered_map<std::int64_t, std::vector<uploads::AttachmentRow>> files;
  for (auto& a : uploads::attachments_of(c, ids)) files[a.message_id].push_back(std::move(a));

  // One chip per emoji, in the order each emoji was first used on the message.
  std::unordered_map<std::int64_t, std::vector<Chip>> chips;
  {
    // MAX over the CASE is 1 as soon as one of the grouped reactions is the viewer's, which
    // becomes `me`. MIN(created_at) serves the ordering alone, with the emoji breaking ties: if A
    // was first used at 100 and B at 50, B's chip comes first whatever their counts.
    auto s = c.prepare(
        "SELECT message_id, emoji, COUNT(*), MAX(CASE WHEN user_id = ?2 THEN 1 ELSE 0 END), MIN(created_at) "
        "AS "
        "first FROM reactions WHERE message_id IN " +
        store::ids_in(c, 1) + " GROUP BY message_id, emoji ORDER BY message_id, first, emoji");
    s.bind(1, id_list).bind(2, viewer_id);
    while (s.step()) chips[s.int64(0)].push_back({s.text(1), s.int64(2), s.int64(3) != 0});
  }

  std::unordered_map<std::int64_t, Answered> answered;
  if (!replies.empty()) {
    // The inner join drops an answer whose author has no users row; it is then written with a null
    // name and text, while reply_to keeps the id.
    auto s = c.prepare(
        "SELECT m.id, m.channel_id, m.content, u.username FROM messages m JOIN users u ON u.id = m.author_id "
        "WHERE m.id IN " +
        store::ids_in(c, 1));
    s.bind(1, id_array(replies));
    while (s.step()) answered[s.int64(0)] = {s.int64(1), s.opt_text(2), s.text(3)};
  }

  // A rough size per record that spares regrowing the buffer; longer records still fit, since the
  // string grows as needed.
  out.reserve(rows.size() * 700);
  for (const auto& m : rows) {
    auto author = by_author.find(m.author_id);
    // Points into `answered`, which no longer changes at this stage. It stays null when there is
    // no answer, or none that may be shown.
    const Answered* reply = nullptr;
    if (m.reply_to) {
      // Only an answer within the same channel is ever joined: another channel's text never leaks.
      auto it = answered.find(*m.reply_to);
      if (it != answered.end() && it->second.channel_id == m.channel_id) reply = &it->second;
    }
    w.begin_object();
    w.key("id").string(id_to_string(m.id));
    w.key("channel_id").string(id_to_string(m.channel_id));
    w.key("server_id");
    write_id(w, m.server_id);
    w.key("author_id").string(id_to_string(m.author_id));
    // An author without a users row gives an empty name rather than null, so this field is a
    // string in every record.
    w.key("author_username").string(author != by_author.end() ? author->second.username : std::string());
    w.key("author_avatar").string_or_null(author != by_author.end() ? author->second.avatar : std::nullopt);
    // Neither verified nor bot accounts exist yet.
    w.key("author_verified").boolean(false);
    w.key("author_is_bot").boolean(false);
    w.key("content").string_or_null(m.content);
    w.key("created_at").string(iso8601(m.created_at));
    w.key("edited_at");
    write_time(w, m.edited_at);
    w.key("expires_at");
    write_time(w, m.expires_at);
    w.key("pinned").boolean(m.pinned);
    w.key("reply_to");
    write_id(w, m.reply_to);
    w.key("reply_to_username");
    reply ? w.string(reply->username) : w.null();
    w.key("reply_to_content").string_or_null(reply ? reply->content : std::nullopt);
    w.key("forward_from_id");
    write_id(w, m.forward_from_id);
    w.key("forward_from_username").string_or_null(m.forward_from_username);
    w.key("attachments").begin_array();
    if (auto f = files.find(m.id); f != files.end())
      for (const auto& a : f->second) uploads::write_attachment(w, a);
    w.end_array();
    w.key("reactions").begin_array();
    if (auto r = chips.find(m.id); r != chips.end())
      for (const auto& chip : r->second)
        w.begin_object()
            .key("emoji")
            .string(chip.emoji)
            .key("count")
            .number(chip.count)
            .key("me")
            .boolean(chip.me)
            .end_object();
    w.end_array();
    w.key("poll_id");
    write_id(w, m.poll_id);
    w.key("mention_everyone").boolean(m.mention_everyone);
    // Written for system messages only; for the others the key is absent.
    if (m.type == "system") w.key("type").string("system");
    w.end_object();
  }
  w.end_array();
  return out;
}

nlohmann::json message_json(store::Conn& c, const store::MessageRow& m, std::int64_t viewer_id) {
  // One row in gives an array of exactly one record, so index 0 exists.
  return nlohmann::json::parse(messages_text(c, {m}, viewer_id))[0];
}

}  // namespace lw::api
