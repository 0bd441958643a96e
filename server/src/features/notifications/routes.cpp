// Notification settings per channel and per server, read markers, unread counts and mentions.
#include <set>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/messages/store.h"
#include "features/notifications/store.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "perm/access.h"
#include "store/database.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;

Expected<store::NotificationSetting> notification_body(const json& body) {
  static const std::set<std::string> levels = {"inherit", "all", "mentions", "nothing"};
  auto level = body.find("level");
  if (level == body.end() || !level->is_string() || !levels.count(level->get<std::string>()))
    return ApiError(400, "Champ invalide : level (inherit, all, mentions ou nothing)");
  auto muted = body.find("muted");
  if (muted == body.end() || !muted->is_boolean()) return ApiError(400, "Champ invalide : muted");
  return store::NotificationSetting{0, level->get<std::string>(), muted->get<bool>()};
}

json notification_json(const char* key, const store::NotificationSetting& n) {
  return {{key, id_to_string(n.target_id)}, {"level", n.level}, {"muted", n.muted}};
}

Expected<Response> list_channel_notifications(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(rows,
         stored(s.db.read([&](store::Conn& c) { return store::channel_notifications(c, caller.user_id); })));
  json out = json::array();
  for (const auto& n : rows) out.push_back(notification_json("channel_id", n));
  return Response::json(200, out);
}

Expected<Response> set_channel_notifications(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  LW_TRY(body, parse_object(req));
  LW_TRY(setting, notification_body(body));
  setting.target_id = ch.id;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::set_channel_notification(c, a.caller.user_id, setting);
           return Ok{};
         })));
  return Response::json(200, notification_json("channel_id", setting));
}

Expected<Response> list_server_notifications(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(rows,
         stored(s.db.read([&](store::Conn& c) { return store::server_notifications(c, caller.user_id); })));
  json out = json::array();
  for (const auto& n : rows) out.push_back(notification_json("server_id", n));
  return Response::json(200, out);
}

Expected<Response> set_server_notifications(const Request& req, Services& s, const Args& p) {
  LW_TRY(body, parse_object(req));
  auto sid = body.find("server_id");
  std::string id_text;
  if (sid != body.end() && sid->is_string())
    id_text = sid->get<std::string>();
  else if (sid != body.end() && sid->is_number_integer())
    id_text = std::to_string(sid->get<std::int64_t>());
  else
    return ApiError(400, "Champ invalide : server_id");
  LW_TRY(a, server_access(s, p.caller(), id_text));
  LW_TRY(setting, notification_body(body));
  setting.target_id = a.server.id;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           store::set_server_notification(c, a.caller.user_id, setting);
           return Ok{};
         })));
  return Response::json(200, notification_json("server_id", setting));
}

Expected<Response> mark_server_read(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  auto marker = next_id();
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           for (const auto& ch : store::channels_of(c, a.server.id))
             store::mark_read(c, a.caller.user_id, ch.id, marker);
           return Ok{};
         })));
  return Response::json(200, {{"ok", true}});
}

Expected<Response> mark_channel_read(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  auto marker = next_id();
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::mark_read(c, a.caller.user_id, ch.id, marker);
           return Ok{};
         })));
  return Response::json(200, {{"ok", true}});
}

Expected<Response> mark_all_read(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto marker = next_id();
  LW_TRY(done, stored(s.db.write([&](store::Conn& c) {
           for (const auto& server : store::servers_of_user(c, caller.user_id))
             for (const auto& ch : store::channels_of(c, server.id))
               store::mark_read(c, caller.user_id, ch.id, marker);
           return true;
         })));
  return Response::json(200, {{"ok", true}});
}

// Per channel the user may view, the messages of others past the reader's marker.
Expected<Response> list_unread(const Request&, Services& s, const Args& p) {
  const auto user = p.caller().user_id;
  const auto now = s.clock.now_ms();
  LW_TRY(out, stored(s.db.read([&](store::Conn& c) {
           json list = json::array();
           for (const auto& server : store::servers_of_user(c, user)) {
             auto who = perm::read_standing(c, server.id, user, now);
             if (!who) continue;
             for (const auto& ch : perm::viewable_channels(c, *who, server.id)) {
               int n = store::unread_count(c, ch.id, user, now, 1000);
               if (n > 0)
                 list.push_back({{"channel_id", id_to_string(ch.id)},
                                 {"count", n},
                                 {"server_id", id_to_string(server.id)}});
             }
           }
           return list;
         })));
  return Response::json(200, out);
}

// The newest mentions of the user past the read markers, across the channels they may view now.
Expected<Response> list_mentions(const Request&, Services& s, const Args& p) {
  constexpr int k_max = 50;
  const auto user = p.caller().user_id;
  const auto now = s.clock.now_ms();
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           return store::recent_mentions(c, user, perm::viewable_channel_ids(c, user, now), now, k_max);
         })));
  json out = json::array();
  for (const auto& m : rows)
    out.push_back({{"message_id", id_to_string(m.message_id)},
                   {"channel_id", id_to_string(m.channel_id)},
                   {"server_id", id_to_string(m.server_id)},
                   {"channel_name", m.channel_name},
                   {"server_name", m.server_name},
                   {"author_username", m.author_username},
                   {"author_avatar", opt(m.author_avatar)},
                   {"content", opt(m.content)},
                   {"created_at", iso8601(m.created_at)}});
  return Response::json(200, out);
}

}  // namespace

void register_notifications(Router& r) {
  r.add({"GET", "/user/channel-notif", list_channel_notifications});
  r.add({"POST", "/user/channel-notif/{id}", set_channel_notifications});
  r.add({"GET", "/user/notification-overrides", list_server_notifications});
  r.add({"POST", "/user/notification-overrides", set_server_notifications});
  r.add({"POST", "/servers/{id}/read", mark_server_read});
  r.add({"POST", "/channels/{id}/read", mark_channel_read});
  r.add({"POST", "/unread/mark-all", mark_all_read});
  r.add({"GET", "/unread", list_unread});
  r.add({"GET", "/user/mentions", list_mentions});
}

}  // namespace lw::api
