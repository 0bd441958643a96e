// Invitations: created by members, previewed signed out, used to join.
#include <sodium.h>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/activity/record.h"
#include "features/servers/events.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// Draws ten characters from a set of 56 that leaves out l, o, I, O, 0 and 1, which are easily
// misread. sizeof counts the terminating NUL, hence the - 1; without it a NUL could end up in the
// code. randombytes_uniform gives each character the same chance, which a plain modulo would not.
std::string invite_code() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int i = 0; i < 10; ++i) code.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return code;
}

std::string invite_url(const Services& s, const std::string& code) {
  return s.config.public_origin + "/invite/" + code;
}

Expected<Response> create_invite(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::CREATE_INVITE)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  // max_age is in seconds and defaults to seven days; a max_uses of 0 means unlimited, as
  // invite_usable reads it.
  std::int64_t max_age = 7 * 24 * 3600, max_uses = 0;
  if (body.contains("max_age")) {
    auto n = json_int(body["max_age"]);
    if (!n || *n < 0 || *n > 365LL * 24 * 3600) return ApiError(400, "Durée de validité invalide");
    max_age = *n;
  }
  if (body.contains("max_uses")) {
    auto n = json_int(body["max_uses"]);
    if (!n || *n < 0 || *n > 10000) return ApiError(400, "Nombre d'utilisations invalide");
    max_uses = *n;
  }
  store::InviteRow row;
  row.code = invite_code();
  row.server_id = a.server.id;
  row.creator_id = a.caller.user_id;
  row.max_uses = static_cast<int>(max_uses);
  row.created_at = s.clock.now_ms();
  // Seconds become milliseconds: the default 604800 gives created_at + 604800000. A max_age of 0
  // leaves expires_at unset, so the invitation does not expire.
  if (max_age > 0) row.expires_at = row.created_at + max_age * 1000;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           store::insert_invite(c, row);
           return Ok{};
         })));
  return Response::json(201, {{"code", row.code},
                              {"url", invite_url(s, row.code)},
                              {"expires_at", row.expires_at ? json(iso8601(*row.expires_at)) : json(nullptr)},
                              {"max_uses", row.max_uses},
                              {"uses", 0}});
}

// expires_at is the first instant at which the invitation no longer works. With max_uses 5, a uses
// of 4 passes and 5 fails.
bool invite_usable(const store::InviteRow& inv, std::int64_t now) {
  if (inv.expires_at && *inv.expires_at <= now) return false;
  return inv.max_uses == 0 || inv.uses < inv.max_uses;
}

// Answers without sign-in: the invitation page is reachable signed out.
Expected<Response> preview_invite(const Request&, Services& s, const Args& p) {
  const auto& code = p.param("code");
  // An over-long code is refused before the database is asked, with the same 404 as an unknown
  // one.
  if (code.empty() || code.size() > 64) return ApiError(404, "Invitation invalide ou expirée");
  // An unknown, expired or used-up invitation, or one whose server is gone, comes back as nullopt,
  // so the visitor gets one answer for these cases. Previewing does not count as a use.
  LW_TRY(found, stored(s.db.read([&](store::Conn& c) -> std::optional<json> {
           auto inv = store::invite_by_code(c, code);
           if (!inv || !invite_usable(*inv, s.clock.now_ms())) return std::nullopt;
           auto server = store::server_by_id(c, inv->server_id);
           if (!server) return std::nullopt;
           return json{{"code", inv->code},
                       {"server",
                        {{"id", id_to_string(server->id)},
                         {"name", server->name},
                         {"icon", opt(server->icon)},
                         {"member_count", store::member_count(c, server->id)}}}};
         })));
  if (!found) return ApiError(404, "Invitation invalide ou expirée");
  return Response::json(200, *found);
}

// The membership test, the invitation's use, the new member and the activity record share one
// transaction. The lambda also fills server, which the events and the answer need afterwards.
Expected<Response> join_by_invite(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  const auto& code = p.param("code");
  const ApiError invalid(404, "Invitation invalide ou expirée");
  store::ServerRow server;
  // True when the caller was already a member.
  LW_TRY(already, stored(s.db.write_if([&](store::Conn& c) -> Expected<bool> {
           auto inv = code.size() <= 64 ? store::invite_by_code(c, code) : std::nullopt;
           if (!inv) return invalid;
           auto row = store::server_by_id(c, inv->server_id);
           if (!row) return invalid;
           server = *row;
           // A member who follows the link again is simply taken there, without using the invitation.
           if (store::is_member(c, server.id, caller.user_id)) return true;
           // Taken before add_member, so an invitation that can no longer be used adds nobody.
           if (!store::take_invite_use(c, code, s.clock.now_ms())) return invalid;
           store::add_member(c, server.id, caller.user_id, s.clock.now_ms());
           activity::record_join(c, server.id, caller.user_id, s.clock.now_ms());
           return false;
         })));
  // Announcements wait until the write has succeeded, and a caller who was already a member causes
  // none. hub can be null, hence the test.
  if (!already) {
    server_events::member_joined(s, server.id, caller.user_id);
    server_events::list_changed(s, caller.user_id, server.id);
    if (s.hub) s.hub->presence_changed(caller.user_id);
  }
  return Response::json(
      200, {{"id", id_to_string(server.id)}, {"name", server.name}, {"already_member", already}});
}

}  // namespace

// join_by_invite and create_invite read p.caller(), so they keep the default session setting;
// preview_invite does not touch the caller.
void register_invites(Router& r) {
  r.add({"POST", "/servers/join/{code}", join_by_invite});
  r.add({"POST", "/servers/{id}/invites", create_invite});
  // The invitation page is reachable signed out.
  r.add({"GET", "/invites/{code}", preview_invite, Session::Optional});
}

}  // namespace lw::api
