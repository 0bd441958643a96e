// Reactions to channel messages. Adding and removing are idempotent, and the write itself tells
// whether anything changed: clients count each event as one more or one less, so a repeated add
// or the removal of nothing must publish nothing.
#include <string>

#include "api/router.h"
#include "api/services.h"
#include "features/activity/record.h"
#include "features/reactions/events.h"
#include "features/reactions/store.h"
#include "features/shared/access.h"
#include "features/shared/message_access.h"
#include "protocol/protocol.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

constexpr std::size_t k_max_emoji_bytes = 64;
constexpr const char* k_bad_emoji = "Emoji invalide";

// A Unicode emoji or ":name:" of a custom one: short, valid UTF-8, no control characters.
bool valid_emoji(const std::string& emoji) {
  if (emoji.empty() || emoji.size() > k_max_emoji_bytes) return false;
  for (std::size_t i = 0; i < emoji.size();) {
    long cp = decode_utf8(emoji, i);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;  // -1 (malformed) included
  }
  return true;
}

// The message of the path, readable by the caller and really in that server's channel.
Expected<ReadableMessage> path_message(store::Conn& c, Services& s, const Args& p) {
  auto server_id = parse_id(p.param("id"));
  auto channel_id = parse_id(p.param("channelId"));
  auto message_id = parse_id(p.param("messageId"));
  if (!server_id || !channel_id || !message_id) return ApiError(404, k_message_not_found);
  LW_TRY(r, readable_message_in(c, p.caller(), *message_id, s.clock.now_ms()));
  if (r.ch.id != *channel_id || r.a.server.id != *server_id) return ApiError(404, k_message_not_found);
  return std::move(r);
}

struct Change {
  std::int64_t server_id = 0, channel_id = 0, message_id = 0;
  bool changed = false;
};

Expected<Response> put_reaction(const Request&, Services& s, const Args& p) {
  const auto& emoji = p.param("emoji");
  if (!valid_emoji(emoji)) return ApiError(400, k_bad_emoji);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Change> {
           LW_TRY(r, path_message(c, s, p));
           Change out{r.a.server.id, r.ch.id, r.m.id, false};
           // Joining a reaction needs only to read; bringing a new emoji needs the right.
           if (!reactions::emoji_on_message(c, r.m.id, emoji) && !r.a.has(flags::ADD_REACTIONS))
             return ApiError(403, k_forbidden);
           out.changed = reactions::add_reaction(c, r.m.id, emoji, r.a.caller.user_id, s.clock.now_ms());
           if (out.changed) activity::record_reaction(c, r.m.id, r.a.caller.user_id, emoji, s.clock.now_ms());
           return out;
         })));
  if (done.changed)
    reaction_events::added(s, done.server_id, done.channel_id, done.message_id, emoji, p.caller().user_id);
  return Response::no_content();
}

Expected<Response> delete_reaction(const Request&, Services& s, const Args& p) {
  const auto& emoji = p.param("emoji");
  if (!valid_emoji(emoji)) return ApiError(400, k_bad_emoji);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Change> {
           LW_TRY(r, path_message(c, s, p));
           Change out{r.a.server.id, r.ch.id, r.m.id, false};
           out.changed = reactions::remove_reaction(c, r.m.id, emoji, r.a.caller.user_id);
           return out;
         })));
  if (done.changed)
    reaction_events::removed(s, done.server_id, done.channel_id, done.message_id, emoji, p.caller().user_id);
  return Response::no_content();
}

Expected<Response> who_reacted(const Request& req, Services& s, const Args& p) {
  auto emoji = query_value(req.query(), "emoji");
  if (!emoji || !valid_emoji(*emoji)) return ApiError(400, k_bad_emoji);
  auto message_id = parse_id(query_value(req.query(), "message_id").value_or(""));
  if (!message_id) return ApiError(404, k_message_not_found);
  LW_TRY(users, stored(s.db.read([&](store::Conn& c) -> Expected<std::vector<reactions::Reactor>> {
           LW_TRY(r, readable_message_in(c, p.caller(), *message_id, s.clock.now_ms()));
           return reactions::reactors(c, r.m.id, *emoji);
         })));
  json list = json::array();
  for (const auto& u : users)
    list.push_back({{"user_id", id_to_string(u.user_id)},
                    {"username", u.username},
                    {"avatar", u.avatar ? json(*u.avatar) : json(nullptr)}});
  return Response::json(200, {{"users", std::move(list)}});
}

}  // namespace

void register_reactions(Router& r) {
  r.add({"PUT", "/servers/{id}/channels/{channelId}/messages/{messageId}/reactions/{emoji}", put_reaction});
  r.add({"DELETE", "/servers/{id}/channels/{channelId}/messages/{messageId}/reactions/{emoji}",
         delete_reaction});
  r.add({"GET", "/reactions", who_reacted});
}

}  // namespace lw::api
