// Moderation from the channel view: kicking and timing out members (under the role hierarchy),
// purging a channel's latest messages, and finding users by the start of their name.
#include <cstdio>
#include <ctime>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/moderation/store.h"
#include "features/moderation/sweep.h"
#include "features/servers/events.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "features/shared/publish.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/time.h"

namespace lw::api {

namespace {

using gateway::Audience;
using nlohmann::json;
namespace flags = lw::protocol::perm;
namespace type = lw::protocol::type;

constexpr const char* k_no_member = "Membre introuvable";
constexpr std::int64_t k_max_timeout_s = 28 * 24 * 3600;

// Acting on another member takes the right, and a top role strictly above theirs; the owner
// stands above everyone and nobody acts on them.
Expected<Ok> may_moderate(store::Conn& c, Services& s, const Access& a, std::int64_t target,
                          std::uint64_t right) {
  auto now = s.clock.now_ms();
  auto who = perm::read_standing(c, a.server.id, a.caller.user_id, now);
  if (!who) return ApiError(404, k_no_server);
  if (!(who->flags() & right)) return ApiError(403, k_forbidden);
  auto them = perm::read_standing(c, a.server.id, target, now);
  if (!them) return ApiError(404, k_no_member);
  if (target == a.server.owner_id)
    return ApiError(403, "Le propriétaire du serveur ne peut pas être sanctionné");
  if (who->top() <= them->top())
    return ApiError(403,
                    "Vous ne pouvez pas sanctionner un membre dont le rôle est égal ou supérieur au vôtre");
  return Ok{};
}

Expected<std::int64_t> target_of(const Access& a, const Args& p, const char* self_text) {
  auto id = parse_id(p.param("userId"));
  if (!id) return ApiError(404, k_no_member);
  if (*id == a.caller.user_id) return ApiError(400, self_text);
  return *id;
}

Expected<Response> kick(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(target, target_of(a, p, "Vous ne pouvez pas vous expulser vous-même"));
  if (!a.has(flags::KICK_MEMBERS)) return ApiError(403, k_forbidden);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(allowed, may_moderate(c, s, a, target, flags::KICK_MEMBERS));
           store::remove_member(c, a.server.id, target);
           return Ok{};
         })));
  // The kicked member hears it alone; membership is gone, so the others' event cannot reach them.
  publish(s, {Audience::Kind::User, target}, type::MEMBER_KICKED, {{"server_id", id_to_string(a.server.id)}});
  publish_server(s, a.server.id, type::MEMBER_REMOVE, {{"user_id", id_to_string(target)}});
  server_events::membership_ended(s, a.server.id, target);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> timeout(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(target, target_of(a, p, "Vous ne pouvez pas vous mettre en sourdine vous-même"));
  if (!a.has(flags::MODERATE_MEMBERS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  auto seconds = json_int(body["duration_seconds"]);
  if (!seconds || *seconds < 1 || *seconds > k_max_timeout_s)
    return ApiError(400, "Durée invalide : entre 1 seconde et 28 jours (duration_seconds)");
  std::optional<std::string> reason;
  if (body.contains("reason")) {
    LW_TRY(r, optional_string(body, "reason"));
    if (r && !within(*r, 512)) return too_long("reason", 512);
    if (r && !trim(*r).empty()) reason = trim(*r);
  }
  auto until = s.clock.now_ms() + *seconds * 1000;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(allowed, may_moderate(c, s, a, target, flags::MODERATE_MEMBERS));
           moderation::set_timeout(c, a.server.id, target, until);
           return Ok{};
         })));
  publish(
      s, {Audience::Kind::User, target}, type::USER_TIMEOUT,
      {{"server_id", id_to_string(a.server.id)}, {"expires_at", iso8601(until)}, {"reason", opt(reason)}});
  return Response::json(200, {{"ok", true}, {"expires_at", iso8601(until)}});
}

Expected<Response> lift_timeout(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(target, target_of(a, p, "Vous ne pouvez pas lever votre propre sourdine"));
  if (!a.has(flags::MODERATE_MEMBERS)) return ApiError(403, k_forbidden);
  LW_TRY(was, stored(s.db.write_if([&](store::Conn& c) -> Expected<bool> {
           LW_TRY(allowed, may_moderate(c, s, a, target, flags::MODERATE_MEMBERS));
           bool active = moderation::timed_out(c, a.server.id, target, s.clock.now_ms());
           moderation::set_timeout(c, a.server.id, target, std::nullopt);
           return active;
         })));
  if (was)
    publish(s, {Audience::Kind::User, target}, type::USER_TIMEOUT_LIFTED,
            {{"server_id", id_to_string(a.server.id)}});
  return Response::json(200, {{"ok", true}});
}

// "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or "±HH:MM" (none: UTC), as ms since the epoch.
std::optional<std::int64_t> parse_time(std::string_view t) {
  int y, mo, d, h, mi, sec, used = 0;
  std::string text(t);
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 ||
      used != 19)
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::size_t i = 19;
  std::int64_t ms = 0;
  if (i < t.size() && t[i] == '.') {
    int digits = 0;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
      if (digits < 3) ms = ms * 10 + (t[i] - '0');
    if (digits == 0) return std::nullopt;
    for (; digits < 3; ++digits) ms *= 10;
  }
  std::int64_t offset_min = 0;
  if (i < t.size()) {
    if (t[i] == 'Z' && i + 1 == t.size()) {
    } else if ((t[i] == '+' || t[i] == '-') && i + 6 == t.size() && t[i + 3] == ':') {
      int oh = 0, om = 0;
      if (std::sscanf(text.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
      offset_min = (t[i] == '+' ? 1 : -1) * (oh * 60 + om);
    } else {
      return std::nullopt;
    }
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  auto secs = timegm(&tm);
  return (static_cast<std::int64_t>(secs) - offset_min * 60) * 1000 + ms;
}

Expected<Response> purge(const Request& req, Services& s, const Args& p) {
  LW_TRY(found, channel_access(s, p.caller(), p.param("channelId")));
  auto& [a, channel] = found;
  if (!a.has(flags::MANAGE_MESSAGES)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  int limit = 100;
  if (body.contains("limit")) {
    auto n = json_int(body["limit"]);
    if (!n || *n < 1 || *n > 1000) return ApiError(400, "Nombre invalide : entre 1 et 1000 messages (limit)");
    limit = static_cast<int>(*n);
  }
  std::optional<std::int64_t> before;
  if (body.contains("before") && !body["before"].is_null()) {
    if (!body["before"].is_string()) return ApiError(400, "Champ invalide : before");
    before = parse_time(body["before"].get<std::string>());
    if (!before) return ApiError(400, "Date invalide (before)");
  }
  LW_TRY(deleted, stored(s.db.write_if([&](store::Conn& c) -> Expected<int> {
           LW_TRY(here, channel_still_there(c, a, channel.id));
           if (!(perm::in_channel(c, channel, a.caller.user_id, s.clock.now_ms()) & flags::MANAGE_MESSAGES))
             return ApiError(403, k_forbidden);
           return moderation::purge_messages(c, channel.id, before, limit);
         })));
  if (deleted > 0)
    publish_channel(s, a.server.id, channel.id, type::CHANNEL_PURGE,
                    {{"channel_id", id_to_string(channel.id)}, {"deleted", deleted}});
  return Response::json(200, {{"deleted", deleted}});
}

Expected<Response> search(const Request& req, Services& s, const Args& p) {
  auto q = query_value(req.query(), "q");
  std::string text = q ? trim(*q) : std::string();
  auto length = utf8_length(text);
  auto server_text = query_value(req.query(), "server_id");
  std::optional<std::int64_t> server_id;
  if (server_text && !server_text->empty()) {
    LW_TRY(a, server_access(s, p.caller(), *server_text));
    server_id = a.server.id;
  }
  std::size_t shortest = server_id ? 1 : 2;
  if (!length || *length < shortest || *length > 32)
    return ApiError(400, server_id ? "La recherche doit faire entre 1 et 32 caractères"
                                   : "La recherche doit faire entre 2 et 32 caractères");
  LW_TRY(rows,
         stored(s.db.read([&](store::Conn& c) { return moderation::search_users(c, text, server_id, 10); })));
  json out = json::array();
  for (const auto& u : rows)
    out.push_back({{"id", id_to_string(u.id)},
                   {"username", u.username},
                   {"avatar", opt(u.avatar)},
                   {"discriminator", u.discriminator}});
  return Response::json(200, out);
}

}  // namespace

void register_moderation(Router& r) {
  r.add({"POST", "/servers/{id}/members/{userId}/kick", kick});
  r.add({"POST", "/servers/{id}/members/{userId}/timeout", timeout});
  r.add({"DELETE", "/servers/{id}/members/{userId}/timeout", lift_timeout});
  r.add({"POST", "/channels/{channelId}/purge", purge});
  r.add({"GET", "/users/search", search});
  r.add_task(moderation::end_timeouts);
}

}  // namespace lw::api
