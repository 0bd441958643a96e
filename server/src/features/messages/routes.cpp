// Channel messages: history pages, sending, editing, deleting and pinning. Every right is read
// again inside the write it guards, so a right lost meanwhile cannot slip through, and slow mode
// is checked and recorded in the same transaction as the message.
#include <algorithm>
#include <string>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/activity/record.h"
#include "features/messages/events.h"
#include "features/messages/json.h"
#include "features/messages/mentions.h"
#include "features/messages/posting.h"
#include "features/messages/store.h"
#include "features/messages/sweeper.h"
#include "features/shared/access.h"
#include "features/shared/message_access.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "store/users.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// Messages per page when the request gives no usable limit, and the most it may ask for.
constexpr int k_page = 50;
constexpr int k_max_page = 100;
// Ten minutes, in milliseconds: how far ahead pending_until is set when a message announces files.
constexpr std::int64_t k_pending_ms = 10 * 60 * 1000;
constexpr const char* k_no_message = "Message introuvable";

// The server and the channel of the path, the channel visible to the caller.
struct Place {
  Access a;
  store::ChannelRow ch;
};

// Resolves the path from the outside in: access to the server first, then the channel within it.
// An id that does not parse gets the same 404 as an unknown one. It runs on the connection it is
// given, so a caller can keep it in one transaction with its own reads.
Expected<Place> place_in(store::Conn& c, Services& s, const Args& p) {
  auto server_id = parse_id(p.param("id"));
  if (!server_id) return ApiError(404, k_no_server);
  LW_TRY(a, server_access_in(c, p.caller(), *server_id, s.clock.now_ms()));
  auto channel_id = parse_id(p.param("channelId"));
  if (!channel_id) return ApiError(404, k_no_channel);
  LW_TRY(ch, server_channel_in(c, a, *channel_id));
  return Place{std::move(a), std::move(ch)};
}

// For the writing routes: the read is over when this returns, so the result is only a first look.
// Whatever the write depends on must be read again inside it, through actor or poster_in.
Expected<Place> place_of(Services& s, const Args& p) {
  return stored(s.db.read([&](store::Conn& c) { return place_in(c, s, p); }));
}

// Reading needs the history right too. Read inside the page's own read, so that the rights and
// the page come from one snapshot.
Expected<Place> readable_place(store::Conn& c, Services& s, const Args& p) {
  LW_TRY(pl, place_in(c, s, p));
  if (!pl.a.has(flags::READ_MESSAGE_HISTORY)) return ApiError(403, k_forbidden);
  return std::move(pl);
}

// The caller inside a write: still a member of a server that still has this channel, and their
// set in it; a channel they can no longer see answers 404.
struct Actor {
  perm::Standing who;
  store::ChannelRow ch;
  std::uint64_t perms = 0;
  // True only when every bit of `flag` is held; to accept either of two rights, call it twice.
  bool has(std::uint64_t flag) const { return (perms & flag) == flag; }
};

// The counterpart of poster_in for acting on existing messages. It checks membership, the channel
// and its visibility, and leaves the right for each action to the caller. It makes no check of its
// own for an archived channel or a timeout.
Expected<Actor> actor(store::Conn& c, Services& s, const Access& a, std::int64_t channel_id) {
  auto who = perm::read_standing(c, a.server.id, a.caller.user_id, s.clock.now_ms());
  if (!who) return ApiError(404, k_no_server);
  auto ch = store::channel_by_id(c, channel_id);
  if (!ch || ch->server_id != a.server.id) return ApiError(404, k_no_channel);
  auto perms = perm::in_channel(c, *who, channel_id);
  if (!(perms & flags::VIEW_CHANNEL)) return ApiError(404, k_no_channel);
  return Actor{std::move(*who), std::move(*ch), perms};
}

Expected<std::int64_t> message_id(const Args& p) {
  auto id = parse_id(p.param("messageId"));
  if (!id) return ApiError(404, k_no_message);
  return *id;
}

// Finds a message that can be edited or pinned. Expiry is inclusive: with expires_at at 5,000 the
// message is already gone when now is 5,000, even if its row has not been swept yet.
Expected<store::MessageRow> channel_message(store::Conn& c, std::int64_t id, std::int64_t channel_id,
                                            std::int64_t now) {
  auto m = store::message_in_channel(c, id, channel_id);
  // A message still waiting for its files, or past its time, is nobody's to act on.
  if (!m || m->pending_until || (m->expires_at && *m->expires_at <= now)) return ApiError(404, k_no_message);
  return std::move(*m);
}

// Accepts an id as a JSON string or as an integer, since responses write ids as strings. A
// fraction, a boolean or null gives nullopt, which the callers turn into a 400.
std::optional<std::int64_t> id_member(const json& v) {
  if (v.is_string()) return parse_id(v.get<std::string>());
  if (v.is_number_unsigned() || v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Never fails the request. "500" becomes 100 and "0" becomes 1, while "20x" falls back to 50
// because stoi stops after two of its three characters. Text without a number, or a number too
// large for int, throws and also gives 50.
int limit_of(const Request& req) {
  auto raw = query_value(req.query(), "limit");
  if (!raw) return k_page;
  try {
    std::size_t used = 0;
    int n = std::stoi(*raw, &used);
    if (used != raw->size()) return k_page;
    return std::clamp(n, 1, k_max_page);
  } catch (const std::exception&) {
    return k_page;
  }
}

// Serves one of three pages: before an anchor, around an anchor, or the latest when neither is
// given. If both parameters are present, `before` wins.
Expected<Response> list_messages(const Request& req, Services& s, const Args& p) {
  const auto now = s.clock.now_ms();
  const int limit = limit_of(req);
  auto before = query_value(req.query(), "before");
  auto around = query_value(req.query(), "around");
  LW_TRY(page, stored(s.db.read([&](store::Conn& c) -> Expected<std::string> {
           LW_TRY(pl, readable_place(c, s, p));
           std::vector<store::MessageRow> rows;
           if (before || around) {
             // The anchor must be a message of this channel: paging on with another's id ends here.
             auto id = parse_id(before ? *before : *around);
             if (!id || !store::message_in_channel(c, *id, pl.ch.id)) return ApiError(404, k_no_message);
             rows = before ? store::messages_before(c, pl.ch.id, *id, limit, now)
                           : store::messages_around(c, pl.ch.id, *id, limit, now);
           } else {
             rows = store::latest_messages(c, pl.ch.id, limit, now);
           }
           // Built while the read is still open, so authors, reactions and files match the rows.
           // The finished text goes out as it is, without being parsed again.
           return messages_text(c, rows, pl.a.caller.user_id);
         })));
  return Response::json_text(200, std::move(page));
}

// Takes neither a limit nor an anchor from the request; reading pins needs the same rights as
// reading history.
Expected<Response> list_pins(const Request&, Services& s, const Args& p) {
  LW_TRY(page, stored(s.db.read([&](store::Conn& c) -> Expected<std::string> {
           LW_TRY(pl, readable_place(c, s, p));
           return messages_text(c, store::pinned_messages(c, pl.ch.id, s.clock.now_ms()),
                                pl.a.caller.user_id);
         })));
  return Response::json_text(200, std::move(page));
}

// Works in two stages: the request is validated with no write open, then rights, slow mode and
// insertion share one write. The event follows only if that write succeeds.
Expected<Response> create_message(const Request& req, Services& s, const Args& p) {
  LW_TRY(pl, place_of(s, p));
  // Early refusals that spare reading the body. poster_in repeats them inside the write, where
  // they are decisive, since the channel may have changed in between.
  if (pl.ch.type != "text" && pl.ch.type != "announcement")
    return ApiError(400, "Ce canal n'accepte pas de messages");
  if (pl.ch.archived) return ApiError(403, "Ce canal est archivé");
  LW_TRY(body, parse_object(req));
  LW_TRY(content, message_content(body));
  bool files = false;
  // Null counts as absent here, as it does for reply_to and expires_at_seconds below; another
  // wrong type is a 400.
  if (auto f = body.find("has_attachments"); f != body.end() && !f->is_null()) {
    if (!f->is_boolean()) return ApiError(400, "Champ invalide : has_attachments");
    files = f->get<bool>();
  }
  // Text may be missing only when files are announced.
  if (!content && !files) return ApiError(400, "Le message est vide");
  std::optional<std::int64_t> reply_to;
  if (auto r = body.find("reply_to"); r != body.end() && !r->is_null()) {
    reply_to = id_member(*r);
    if (!reply_to) return ApiError(400, "Champ invalide : reply_to");
  }
  std::optional<std::int64_t> lifetime_s;
  if (auto e = body.find("expires_at_seconds"); e != body.end() && !e->is_null()) {
    // At most a year: the product of a large number and 1 000 must not overflow.
    if (!e->is_number_integer() || e->get<std::int64_t>() <= 0 || e->get<std::int64_t>() > 366LL * 24 * 3600)
      return ApiError(400, "Champ invalide : expires_at_seconds");
    lifetime_s = e->get<std::int64_t>();
  }

  // Only what does not depend on the moment of writing is filled in here; times, the reply and the
  // mention flag are set inside the write.
  store::MessageRow row;
  row.id = next_id();
  row.channel_id = pl.ch.id;
  row.server_id = pl.a.server.id;
  row.author_id = pl.a.caller.user_id;
  row.content = content;
  LW_TRY(record, stored(s.db.write_if([&](store::Conn& c) -> Expected<json> {
           // One reading of the clock serves the rights, slow mode and all the row's times, so
           // expiry and the file deadline count from exactly created_at.
           const auto now = s.clock.now_ms();
           LW_TRY(me, poster_in(c, pl.a.server.id, row.author_id, pl.ch.id, now));
           // Checked before slow mode, so that a bad reply is refused without a post being
           // recorded. The answered message must be in this same channel.
           if (reply_to && !store::message_in_channel(c, *reply_to, me.ch.id))
             return ApiError(400, "Le message auquel vous répondez est introuvable");
           LW_TRY(slow, slowmode_allows(c, me, row.author_id, now));
           row.created_at = now;
           row.reply_to = reply_to;
           // At the accepted maximum, 31,622,400 s, the product is 31,622,400,000 ms, far below
           // the 64-bit limit.
           if (lifetime_s) row.expires_at = now + *lifetime_s * 1000;
           if (files) row.pending_until = now + k_pending_ms;
           // Without the right the post is not refused: the text keeps its "@everyone" and the
           // flag stays false.
           row.mention_everyone = content && mentions_everyone(*content) && me.has(flags::MENTION_EVERYONE);
           // The row goes in first, as the mention index and the activity feed both refer to it by
           // id.
           store::insert_message(c, row);
           store::index_mentions(c, row);
           activity::record_message(c, row);
           // Built from the author's view, yet fit for the whole channel: `me` in reactions is the
           // only field that depends on the viewer, and a new message has no reactions.
           return message_json(c, row, row.author_id);
         })));
  // Sent after the write, so a refused message is never announced. `record` is copied, as the
  // response still needs it.
  message_events::created(s, pl.a.server.id, pl.ch.id, record, files);
  return Response::json(201, record);
}

Expected<Response> edit_message(const Request& req, Services& s, const Args& p) {
  LW_TRY(pl, place_of(s, p));
  LW_TRY(id, message_id(p));
  LW_TRY(body, parse_object(req));
  LW_TRY(content, message_content(body));
  if (!content) return ApiError(400, "Le message est vide");
  // Both are set inside the write and read after it: `changed` decides whether an event is sent,
  // and edited_at goes into the response either way.
  std::optional<std::int64_t> edited_at;
  bool changed = false;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           const auto now = s.clock.now_ms();
           LW_TRY(me, actor(c, s, pl.a, pl.ch.id));
           LW_TRY(m, channel_message(c, id, me.ch.id, now));
           // Only the author may edit; MANAGE_MESSAGES allows removing someone else's message, not
           // rewriting it.
           if (m.author_id != pl.a.caller.user_id)
             return ApiError(403, "Vous ne pouvez modifier que vos propres messages");
           if (m.type == "system") return ApiError(403, k_forbidden);
           // Taken before the comparison, so that an unchanged text answers with the earlier edit
           // time, or null if there was none.
           edited_at = m.edited_at;
           // The same text again is no new version.
           if (m.content == content) return Ok{};
           // The old text is saved before it is overwritten, dated from when it became current. A
           // message created at 1,000 and edited at 5,000 and 9,000 leaves two versions, dated
           // 1,000 and 5,000.
           store::insert_message_edit(c, m.id, {m.content, m.edited_at.value_or(m.created_at)});
           store::update_message_content(c, m.id, *content, now);
           // index_mentions reads the text from `m`, not from the database, so without this line
           // it would index the names of the old version.
           m.content = content;
           store::index_mentions(c, m);
           edited_at = now;
           changed = true;
           return Ok{};
         })));
  // `changed` is set together with edited_at, so the time is present whenever this event is sent.
  if (changed) message_events::updated(s, pl.a.server.id, pl.ch.id, id, *content, *edited_at);
  return Response::json(200, {{"id", id_to_string(id)},
                              {"content", *content},
                              {"edited_at", edited_at ? json(iso8601(*edited_at)) : json(nullptr)}});
}

Expected<Response> remove_message(const Request&, Services& s, const Args& p) {
  LW_TRY(pl, place_of(s, p));
  LW_TRY(id, message_id(p));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(me, actor(c, s, pl.a, pl.ch.id));
           // Looked up directly rather than through channel_message, whose checks on pending files
           // and expiry would answer 404: neither state stops a deletion.
           auto m = store::message_in_channel(c, id, me.ch.id);
           if (!m) return ApiError(404, k_no_message);
           // Authors may remove their own messages; anyone else needs MANAGE_MESSAGES in this
           // channel.
           if (m->author_id != pl.a.caller.user_id && !me.has(flags::MANAGE_MESSAGES))
             return ApiError(403, k_forbidden);
           store::delete_message(c, m->id);
           return Ok{};
         })));
  message_events::deleted(s, pl.a.server.id, pl.ch.id, id);
  return Response::json(200, {{"ok", true}});
}

// Shared by pinning and unpinning, with `pinned` as the state wanted. Asking for the state the
// message already has succeeds without a write or an event, so a client may repeat the call.
Expected<Response> change_pin(Services& s, const Args& p, bool pinned) {
  LW_TRY(pl, place_of(s, p));
  LW_TRY(id, message_id(p));
  LW_TRY(changed, stored(s.db.write_if([&](store::Conn& c) -> Expected<bool> {
           LW_TRY(me, actor(c, s, pl.a, pl.ch.id));
           // Either right is enough. Joining the flags in a single call to has would demand both.
           if (!me.has(flags::MANAGE_PINS) && !me.has(flags::MANAGE_MESSAGES))
             return ApiError(403, k_forbidden);
           LW_TRY(m, channel_message(c, id, me.ch.id, s.clock.now_ms()));
           if (m.pinned == pinned) return false;
           store::set_message_pinned(c, m.id, pinned);
           // Only a new pin reaches the activity feed; unpinning adds nothing there.
           if (pinned) activity::record_pin(c, m, pl.a.caller.user_id, s.clock.now_ms());
           return true;
         })));
  if (changed) message_events::pin_changed(s, pl.a.server.id, pl.ch.id, id, pinned);
  return Response::json(200, {{"pinned", pinned}});
}

Expected<Response> pin_message(const Request&, Services& s, const Args& p) { return change_pin(s, p, true); }
Expected<Response> unpin_message(const Request&, Services& s, const Args& p) {
  return change_pin(s, p, false);
}

// Earlier versions, oldest first; the current text is the message's own.
Expected<Response> list_edits(const Request&, Services& s, const Args& p) {
  // The path names no server or channel, so readable_message_in has to decide from the message
  // itself whether the caller may read it. The versions are fetched in the same read as that
  // decision.
  auto id = parse_id(p.param("messageId"));
  if (!id) return ApiError(404, k_message_not_found);
  LW_TRY(versions, stored(s.db.read([&](store::Conn& c) -> Expected<std::vector<store::MessageEdit>> {
           LW_TRY(r, readable_message_in(c, p.caller(), *id, s.clock.now_ms()));
           return store::message_edits(c, r.m.id);
         })));
  json out = json::array();
  // A version saved without text is written as an empty string, not null.
  for (const auto& v : versions)
    out.push_back({{"edited_at", iso8601(v.edited_at)}, {"content", v.content.value_or("")}});
  return Response::json(200, out);
}

// A copy of a message the caller can read, posted by them in a channel where they may post now,
// naming whose message it was.
Expected<Response> forward_message(const Request& req, Services& s, const Args& p) {
  auto source_id = parse_id(p.param("messageId"));
  if (!source_id) return ApiError(404, k_message_not_found);
  LW_TRY(body, parse_object(req));
  std::optional<std::int64_t> target_id;
  // A missing channel_id, a null one and one that is no id all leave target_id empty and end in
  // the same 400.
  if (auto target = body.find("channel_id"); target != body.end()) target_id = id_member(*target);
  if (!target_id) return ApiError(400, "Champ invalide : channel_id");
  const auto user_id = p.caller().user_id;
  // Known only once the target channel has been read inside the write, and kept out here for the
  // event.
  std::int64_t server_id = 0;
  LW_TRY(record, stored(s.db.write_if([&](store::Conn& c) -> Expected<json> {
           const auto now = s.clock.now_ms();
           // Access to the source is checked inside the write too, so the text copied is one the
           // caller can read at that moment.
           LW_TRY(source, readable_message_in(c, p.caller(), *source_id, now));
           // Only the text travels: files belong to their message.
           if (!source.m.content || source.m.content->empty())
             return ApiError(400, "Seul le texte d'un message peut être transféré");
           // Gives the server that poster_in needs, since the request names only the channel. The
           // target may be in another server than the source; the full posting rules and slow mode
           // of the target apply.
           auto ch = store::channel_by_id(c, *target_id);
           if (!ch) return ApiError(404, k_no_channel);
           LW_TRY(me, poster_in(c, ch->server_id, user_id, ch->id, now));
           LW_TRY(slow, slowmode_allows(c, me, user_id, now));
           // The name is copied into the new row, so the forward keeps the name its author had at
           // this moment. Without a user row, it carries no name.
           auto author = store::user_by_id(c, source.m.author_id);
           // A fresh message with its own id and the forwarder as author; the source's reply link
           // and pin are not carried over.
           store::MessageRow row;
           row.id = next_id();
           row.channel_id = me.ch.id;
           row.server_id = me.ch.server_id;
           row.author_id = user_id;
           row.content = source.m.content;
           row.created_at = now;
           row.forward_from_id = source.m.id;
           if (author) row.forward_from_username = author->username;
           // Judged anew for the forwarder in the target channel, whatever flag the source
           // carried.
           row.mention_everyone = mentions_everyone(*row.content) && me.has(flags::MENTION_EVERYONE);
           store::insert_message(c, row);
           store::index_mentions(c, row);
           activity::record_message(c, row);
           server_id = me.ch.server_id;
           return message_json(c, row, user_id);
         })));
  message_events::created(s, server_id, *target_id, record, false);
  return Response::json(201, record);
}

}  // namespace

// Connects the handlers, which are private to this namespace block, to their paths. Pinning
// answers to both PUT and POST with the same handler, which a repeated call does not disturb.
void register_messages(Router& r) {
  r.add({"GET", "/servers/{id}/channels/{channelId}/messages", list_messages});
  r.add({"POST", "/servers/{id}/channels/{channelId}/messages", create_message});
  r.add({"PATCH", "/servers/{id}/channels/{channelId}/messages/{messageId}", edit_message});
  r.add({"DELETE", "/servers/{id}/channels/{channelId}/messages/{messageId}", remove_message});
  r.add({"PUT", "/servers/{id}/channels/{channelId}/messages/{messageId}/pin", pin_message});
  r.add({"POST", "/servers/{id}/channels/{channelId}/messages/{messageId}/pin", pin_message});
  r.add({"DELETE", "/servers/{id}/channels/{channelId}/messages/{messageId}/pin", unpin_message});
  r.add({"GET", "/servers/{id}/channels/{channelId}/pins", list_pins});
  r.add({"GET", "/messages/{messageId}/edits", list_edits});
  r.add({"POST", "/messages/{messageId}/forward", forward_message});
  // Removal of expired messages runs apart from the requests. Editing and pinning test expiry
  // themselves in channel_message, so they do not depend on how recently the sweep ran.
  r.add_frequent_task([](Services& s, std::int64_t now) { sweep_expired_messages(s, now); });
}

}  // namespace lw::api
