// Roles, their holders, and per-channel overwrites. Every check of authority runs inside the write
// it guards, on what the transaction reads, so a right lost meanwhile cannot slip through.
#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/roles/events.h"
#include "features/roles/store.h"
#include "features/servers/json.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "util/ids.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// The count compared with this takes in the everyone role. The error text in create_role spells
// the number out, so the two change together.
constexpr int k_max_roles = 250;
// Exclusive: the largest set accepted is 9007199254740991, which is bits 0 to 52.
constexpr std::uint64_t k_flag_limit = std::uint64_t{1} << 53;
constexpr const char* k_no_role = "Rôle introuvable";
constexpr const char* k_no_member = "Membre introuvable";
constexpr const char* k_above = "Vous ne pouvez pas gérer un rôle égal ou supérieur au vôtre";
constexpr const char* k_escalation = "Vous ne pouvez pas accorder des permissions que vous n'avez pas";

// 0 ≤ n < 2^53: what a permission set can hold and JSON carries exactly.
Expected<std::uint64_t> flag_set(const json& body, const char* member) {
  auto n = json_int(body[member]);
  if (!n || *n < 0 || static_cast<std::uint64_t>(*n) >= k_flag_limit)
    return ApiError(400, std::string("Champ invalide : ") + member);
  return static_cast<std::uint64_t>(*n);
}

// The caller, read again inside the write: still a member, still holding the right.
Expected<perm::Standing> actor(store::Conn& c, Services& s, const Access& a) {
  // The Access was built before the transaction began, so only its ids are used here; the flags
  // and the rank come from the new read.
  auto who = perm::read_standing(c, a.server.id, a.caller.user_id, s.clock.now_ms());
  if (!who) return ApiError(404, k_no_server);
  return std::move(*who);
}

// Editing, deleting or handing out a role: MANAGE_ROLES (or, to hand out, MANAGE_ROLES_BELOW), and
// the role strictly below the caller's highest.
Expected<Ok> may_manage(const perm::Standing& who, const store::RoleRow& role, bool assigning) {
  // The flag is tested before the rank, so a caller without the right gets the plain refusal
  // whatever the role's position. With a highest role at position 3, roles at 1 and 2 can be
  // managed and one at 3 cannot, even when it is the caller's own.
  auto set = who.flags();
  bool right = (set & flags::MANAGE_ROLES) || (assigning && (set & flags::MANAGE_ROLES_BELOW));
  if (!right) return ApiError(403, k_forbidden);
  if (role.position >= who.top()) return ApiError(403, k_above);
  return Ok{};
}

// Nobody hands out a flag they do not hold; administrators hold them all.
Expected<Ok> may_grant(std::uint64_t held, std::uint64_t granted) {
  // Keeps the bits that are granted but not held. Held 0110 and granted 0011 leave 0001, which is
  // refused; granting nothing passes for everyone.
  if (granted & ~held) return ApiError(403, k_escalation);
  return Ok{};
}

// Finds the role named in the path and ties it to the server the caller was checked against. An id
// that does not parse, an unknown role and a role of another server all give the same 404; without
// the server test, rights in one server would reach the roles of another.
Expected<store::RoleRow> server_role(store::Conn& c, const Access& a, const std::string& id_text) {
  auto id = parse_id(id_text);
  auto role = id ? store::role_by_id(c, *id) : std::nullopt;
  if (!role || role->server_id != a.server.id) return ApiError(404, k_no_role);
  return std::move(*role);
}

// Asks for no role flag: passing server_access is enough to see the roles.
Expected<Response> list_roles(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::roles_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(role_json(r));
  return Response::json(200, out);
}

// The right is tested twice: first on the Access, to refuse before the body is parsed, then inside
// the write, where the answer is final.
Expected<Response> create_role(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom du rôle"));
  store::RoleRow row;
  // The request chooses only the name. Color, permissions and the two display flags keep the
  // defaults of RoleRow, so a new role gets its rights through update_role, which tests what is
  // granted.
  row.id = next_id();
  row.server_id = a.server.id;
  row.name = name;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(who, actor(c, s, a));
           if (!(who.flags() & flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
           // Counted in the same transaction as the insert. Counted before it, two requests could
           // both see 249 and both add a role, ending at 251.
           if (store::role_count(c, a.server.id) >= k_max_roles)
             return ApiError(400, "Ce serveur a atteint la limite de 250 rôles");
           // Also writes the position into row, which the lambda holds by reference, so the answer
           // below shows the role as stored.
           store::insert_role_at_bottom(c, row);
           return Ok{};
         })));
  // An error in the write has already returned through LW_TRY, so clients are told only of a role
  // that was created.
  role_events::created(s, a.server.id);
  return Response::json(201, role_json(row));
}

// Changes only the members present in the body. They are parsed into optionals before the write,
// so a malformed body is refused without starting a transaction; inside it, the role is read,
// checked, changed in memory and written back whole.
Expected<Response> update_role(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  std::optional<std::string> name;
  std::optional<std::int64_t> color;
  std::optional<std::uint64_t> permissions;
  std::optional<bool> hoisted, mentionable;
  if (body.contains("name")) {
    LW_TRY(n, checked_name(body, "name", 100, "Le nom du rôle"));
    name = n;
  }
  if (body.contains("color")) {
    auto n = json_int(body["color"]);
    // Both ends are accepted: 0 and 16777215 pass, 16777216 does not.
    if (!n || *n < 0 || *n > 0xFFFFFF) return ApiError(400, "Champ invalide : color");
    color = *n;
  }
  if (body.contains("permissions")) {
    LW_TRY(set, flag_set(body, "permissions"));
    permissions = set;
  }
  // An absent member leaves its optional empty and the stored value as it is. One that is present
  // must be a JSON boolean; null is refused too.
  for (auto [member, target] : {std::pair{"hoisted", &hoisted}, std::pair{"mentionable", &mentionable}}) {
    if (!body.contains(member)) continue;
    if (!body[member].is_boolean()) return ApiError(400, std::string("Champ invalide : ") + member);
    *target = body[member].get<bool>();
  }
  // Carries the final row out of the transaction for the answer.
  store::RoleRow updated;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(who, actor(c, s, a));
           // The role must be read before may_manage can compare its position with the caller's.
           LW_TRY(role, server_role(c, a, p.param("roleId")));
           LW_TRY(allowed, may_manage(who, role, false));
           // Sending the everyone role's current name back is accepted, so a client may send the
           // whole role when it changes something else.
           if (role.is_everyone && name && *name != role.name)
             return ApiError(400, "Le rôle @everyone ne peut pas être renommé");
           if (permissions) {
             // Only the bits the role did not have yet need to be held. Going from 0101 to 0110
             // adds 0010, so that bit alone is tested; keeping 0100 or dropping 0001 asks nothing
             // of the caller. It must run before the next line overwrites the old set.
             LW_TRY(granted, may_grant(who.flags(), *permissions & ~role.permissions));
             role.permissions = *permissions;
           }
           if (name) role.name = *name;
           if (color) role.color = *color;
           if (hoisted) role.hoisted = *hoisted;
           if (mentionable) role.mentionable = *mentionable;
           // The statement writes every editable column, which is why the changes are laid over
           // the row just read rather than over an empty one.
           store::update_role(c, role);
           updated = role;
           return Ok{};
         })));
  role_events::updated(s, a.server.id);
  return Response::json(200, role_json(updated));
}

Expected<Response> delete_role(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(who, actor(c, s, a));
           LW_TRY(role, server_role(c, a, p.param("roleId")));
           // Tested ahead of may_manage, so the everyone role gives this 400 whatever the caller's
           // rank.
           if (role.is_everyone) return ApiError(400, "Le rôle @everyone ne peut pas être supprimé");
           LW_TRY(allowed, may_manage(who, role, false));
           store::delete_role(c, role.id);
           return Ok{};
         })));
  role_events::deleted(s, a.server.id);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> list_role_members(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // The role is resolved first, in the same read, so an unknown role gives 404 and not an empty
  // list.
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) -> Expected<std::vector<store::RoleHolder>> {
           LW_TRY(role, server_role(c, a, p.param("roleId")));
           return store::role_holders(c, a.server.id, role.id);
         })));
  json out = json::array();
  for (const auto& h : rows)
    out.push_back({{"id", id_to_string(h.user_id)},
                   {"username", h.username},
                   {"nick", opt(h.nickname)},
                   {"discriminator", h.discriminator},
                   {"avatar", opt(h.avatar)}});
  return Response::json(200, out);
}

// PUT and DELETE of one member's role.
Expected<Response> change_member_role(Services& s, const Args& p, bool add) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Either flag is enough for this early refusal; may_manage decides again inside the write.
  if (!a.has(flags::MANAGE_ROLES) && !a.has(flags::MANAGE_ROLES_BELOW)) return ApiError(403, k_forbidden);
  // A bad id is not refused yet. It stays empty and is reported in the write as an unknown member,
  // after the checks on the caller and the role.
  auto user = parse_id(p.param("userId"));
  LW_TRY(changed, stored(s.db.write_if([&](store::Conn& c) -> Expected<bool> {
           LW_TRY(who, actor(c, s, a));
           LW_TRY(role, server_role(c, a, p.param("roleId")));
           if (role.is_everyone) return ApiError(400, "Le rôle @everyone ne peut pas être attribué");
           if (!user || !store::is_member(c, a.server.id, *user)) return ApiError(404, k_no_member);
           // The last argument is true for removal as well, so MANAGE_ROLES_BELOW is enough both
           // to hand out a role and to take it back.
           LW_TRY(allowed, may_manage(who, role, true));
           // Taking a role away grants nothing, so may_grant is skipped: a caller can remove a
           // lower role whose flags they do not all hold, though they could not hand it out.
           if (!add) return store::remove_member_role(c, a.server.id, *user, role.id);
           LW_TRY(granted, may_grant(who.flags(), role.permissions));
           return store::add_member_role(c, a.server.id, *user, role.id);
         })));
  // Giving a role already held, or removing one not held, still answers ok but publishes nothing,
  // so a repeated request is harmless.
  if (changed) role_events::member_roles_changed(s, a.server.id);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> add_member_role(const Request&, Services& s, const Args& p) {
  return change_member_role(s, p, true);
}

Expected<Response> remove_member_role(const Request&, Services& s, const Args& p) {
  return change_member_role(s, p, false);
}

// The two sets go out as plain numbers, exact for what put_overwrite stores because flag_set keeps
// them below 2^53. The id has no such bound and goes out as text.
json overwrite_json(const store::OverwriteRow& o) {
  return {{"target_id", id_to_string(o.target_id)},
          {"target_type", o.member ? "member" : "role"},
          {"allow", o.allow},
          {"deny", o.deny}};
}

Expected<Response> list_overwrites(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  // Reading is open to holders of either flag; changing an overwrite takes MANAGE_ROLES.
  if (!a.has(flags::MANAGE_ROLES) && !a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::overwrites_of(c, ch.id); })));
  json out = json::array();
  for (const auto& o : rows) out.push_back(overwrite_json(o));
  return Response::json(200, out);
}

// The caller's set in the channel, read inside the write; 404 when the channel went meanwhile.
Expected<std::pair<perm::Standing, std::uint64_t>> channel_actor(store::Conn& c, Services& s, const Access& a,
                                                                 std::int64_t channel_id) {
  LW_TRY(who, actor(c, s, a));
  auto ch = store::channel_by_id(c, channel_id);
  if (!ch || ch->server_id != a.server.id) return ApiError(404, k_no_channel);
  // The set after the channel's overwrites, not the server-wide one: a right denied in this
  // channel does not count here.
  auto set = perm::in_channel(c, who, channel_id);
  // Tested before MANAGE_ROLES, so a caller who cannot see the channel gets the same 404 as for
  // one that does not exist.
  if (!(set & flags::VIEW_CHANNEL)) return ApiError(404, k_no_channel);
  if (!(set & flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  return std::pair(std::move(who), set);
}

// Creates or replaces the overwrite of one role or member in a channel. The new allow and deny
// replace the old pair as a whole, but only what the change newly grants is tested against the
// caller's own set.
Expected<Response> put_overwrite(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  auto type = body.find("target_type");
  if (type == body.end() || !type->is_string() || (*type != "role" && *type != "member"))
    return ApiError(400, "Champ invalide : target_type");
  store::OverwriteRow row;
  row.channel_id = ch.id;
  row.member = *type == "member";
  LW_TRY(allow, flag_set(body, "allow"));
  LW_TRY(deny, flag_set(body, "deny"));
  row.allow = allow;
  row.deny = deny;
  auto target = parse_id(p.param("targetId"));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(me, channel_actor(c, s, a, ch.id));
           // The target must belong to this server, as a member or as one of its roles, according
           // to target_type.
           if (row.member) {
             if (!target || !store::is_member(c, a.server.id, *target)) return ApiError(404, k_no_member);
           } else {
             auto role = target ? store::role_by_id(c, *target) : std::nullopt;
             if (!role || role->server_id != a.server.id) return ApiError(404, k_no_role);
           }
           // Both branches above return when the id did not parse, so target holds a value from
           // here on.
           row.target_id = *target;
           // Granting is adding to allow or taking out of deny.
           auto old = store::overwrite(c, ch.id, *target).value_or(store::OverwriteRow{});
           // With allow 001 and deny 110 stored, a request for allow 011 and deny 100 adds 010 to
           // allow and lifts 010 from deny, so the caller must hold 010 in this channel. The
           // stored row has to be read before it is replaced.
           LW_TRY(granted, may_grant(me.second, (row.allow & ~old.allow) | (old.deny & ~row.deny)));
           store::put_overwrite(c, row);
           return Ok{};
         })));
  role_events::channel_permissions_changed(s, a.server.id, ch.id);
  return Response::json(200, overwrite_json(row));
}

Expected<Response> delete_overwrite(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(flags::MANAGE_ROLES)) return ApiError(403, k_forbidden);
  auto target = parse_id(p.param("targetId"));
  LW_TRY(removed, stored(s.db.write_if([&](store::Conn& c) -> Expected<bool> {
           LW_TRY(me, channel_actor(c, s, a, ch.id));
           // A malformed id is treated like a target without an overwrite: nothing is removed, no
           // event is published and the answer is still ok.
           auto old = target ? store::overwrite(c, ch.id, *target) : std::nullopt;
           if (!old) return false;
           // Removing a deny grants what it denied.
           LW_TRY(granted, may_grant(me.second, old->deny));
           // The old allow set is not tested, since dropping it only takes rights away.
           return store::delete_overwrite(c, ch.id, *target);
         })));
  if (removed) role_events::channel_permissions_changed(s, a.server.id, ch.id);
  return Response::json(200, {{"ok", true}});
}

}  // namespace

// The names in braces are the ones the handlers pass to param, so both sides must be renamed
// together. Under /channels, id is the channel's and the server is found through it.
void register_roles(Router& r) {
  r.add({"GET", "/servers/{id}/roles", list_roles});
  r.add({"POST", "/servers/{id}/roles", create_role});
  r.add({"PATCH", "/servers/{id}/roles/{roleId}", update_role});
  r.add({"DELETE", "/servers/{id}/roles/{roleId}", delete_role});
  r.add({"GET", "/servers/{id}/roles/{roleId}/members", list_role_members});
  r.add({"PUT", "/servers/{id}/members/{userId}/roles/{roleId}", add_member_role});
  r.add({"DELETE", "/servers/{id}/members/{userId}/roles/{roleId}", remove_member_role});
  r.add({"GET", "/channels/{id}/permissions", list_overwrites});
  r.add({"PUT", "/channels/{id}/permissions/{targetId}", put_overwrite});
  r.add({"DELETE", "/channels/{id}/permissions/{targetId}", delete_overwrite});
}

}  // namespace lw::api
