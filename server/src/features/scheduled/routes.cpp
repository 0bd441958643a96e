// Scheduled messages: written now, posted by the dispatcher at their time as if sent then.
#include <string>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/messages/posting.h"
#include "features/scheduled/dispatch.h"
#include "features/scheduled/store.h"
#include "features/shared/access.h"
#include "util/ids.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;
using namespace scheduled;

// The LL suffix makes the whole product 64-bit: it comes to 31,536,000,000 ms, which would
// overflow a 32-bit int.
constexpr std::int64_t k_max_ahead_ms = 365LL * 24 * 3600 * 1000;
constexpr int k_max_pending = 100;
constexpr const char* k_not_found = "Message programmé introuvable";

json scheduled_json(const ScheduledRow& r) {
  return {{"id", id_to_string(r.id)}, {"send_at", iso8601(r.send_at)}, {"content", r.content}};
}

// Resolves the server before the channel, because server_channel needs the Access and narrows its
// perms to that channel. Both lookups finish before a handler opens its own read or write, so a
// write has to check the rights again.
Expected<std::pair<Access, store::ChannelRow>> place_of(Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  return std::pair{std::move(a), std::move(ch)};
}

// The bounds are strict below and inclusive above: a time equal to `now` is refused, while one
// exactly 365 days ahead passes. The future check comes first, so the subtraction that follows is
// always positive.
Expected<std::int64_t> send_at_of(const json& body, std::int64_t now) {
  auto v = body.find("send_at");
  if (v == body.end() || !v->is_string()) return ApiError(400, "Champ invalide : send_at");
  auto at = parse_iso8601(v->get<std::string>());
  if (!at) return ApiError(400, "Date d'envoi invalide (format ISO 8601 attendu)");
  if (*at <= now) return ApiError(400, "La date d'envoi doit être dans le futur");
  if (*at - now > k_max_ahead_ms) return ApiError(400, "La date d'envoi doit être dans moins d'un an");
  return *at;
}

Expected<Response> list_scheduled(const Request&, Services& s, const Args& p) {
  LW_TRY(pl, place_of(s, p));
  LW_TRY(rows, stored(s.db.read(
                   [&](store::Conn& c) { return scheduled_in(c, pl.first.caller.user_id, pl.second.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(scheduled_json(r));
  return Response::json(200, out);
}

Expected<Response> create_scheduled(const Request& req, Services& s, const Args& p) {
  LW_TRY(pl, place_of(s, p));
  LW_TRY(body, parse_object(req));
  LW_TRY(content, message_content(body));
  if (!content) return ApiError(400, "Le message est vide");
  LW_TRY(send_at, send_at_of(body, s.clock.now_ms()));
  ScheduledRow row;
  row.id = next_id();
  row.server_id = pl.first.server.id;
  row.channel_id = pl.second.id;
  row.author_id = pl.first.caller.user_id;
  row.content = std::move(*content);
  row.send_at = send_at;
  // The right to post, the pending count and the insert share one write, so the count that is
  // checked is the one the new row adds to.
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // Read again inside the write, so created_at and the rights check use this moment
           // rather than the earlier one that send_at was compared with.
           const auto now = s.clock.now_ms();
           // Refused now what the dispatcher would drop later.
           LW_TRY(me, poster_in(c, row.server_id, row.author_id, row.channel_id, now));
           // With 99 waiting the new one is accepted as the hundredth; with 100 it is refused. The
           // count covers the author's messages in every channel and server.
           if (pending_count(c, row.author_id) >= k_max_pending)
             return ApiError(400, "Limite de 100 messages programmés atteinte");
           row.created_at = now;
           insert_scheduled(c, row);
           return Ok{};
         })));
  return Response::json(201, scheduled_json(row));
}

// Needs no server or channel access: the author id in the DELETE is the whole check, so an author
// who has left the server can still cancel. A malformed id, an unknown one, one already posted and
// someone else's all get the same 404.
Expected<Response> delete_scheduled(const Request&, Services& s, const Args& p) {
  auto id = parse_id(p.param("id"));
  if (!id) return ApiError(404, k_not_found);
  LW_TRY(gone, stored(s.db.write([&](store::Conn& c) { return delete_own(c, *id, p.caller().user_id); })));
  if (!gone) return ApiError(404, k_not_found);
  return Response::json(200, {{"ok", true}});
}

}  // namespace

void register_scheduled(Router& r) {
  r.add({"GET", "/servers/{id}/channels/{channelId}/scheduled", list_scheduled});
  r.add({"POST", "/servers/{id}/channels/{channelId}/scheduled", create_scheduled});
  r.add({"DELETE", "/scheduled/{id}", delete_scheduled});
  // The counts that dispatch_due returns are dropped here.
  r.add_frequent_task([](Services& s, std::int64_t now) { dispatch_due(s, now); });
}

}  // namespace lw::api
