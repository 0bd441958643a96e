// Servers: creation, details, settings, deletion, leaving, boosts, members and roles.
// GCC 12 takes the moves of a column value (a variant holding a string) for reads of uninitialised
// memory once they are inlined here: a known false positive.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/channels/json.h"
#include "features/servers/events.h"
#include "features/servers/json.h"
#include "features/servers/store.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "store/users.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// Must run inside the caller's write, so that the server, its everyone role and its owner's
// membership appear together. The server row goes first because the others refer to its id.
// Membership is added explicitly: owner_id alone would not make the owner pass the membership
// checks.
store::ServerRow create_server_rows(store::Conn& c, std::int64_t owner, const std::string& name,
                                    std::int64_t now, bool with_general_channel) {
  store::ServerRow server;
  server.id = next_id();
  server.name = name;
  server.owner_id = owner;
  server.created_at = now;
  store::insert_server(c, server);
  store::RoleRow everyone;
  everyone.id = next_id();
  everyone.server_id = server.id;
  everyone.name = "@everyone";
  everyone.permissions = store::k_everyone_default;
  everyone.is_everyone = true;
  store::insert_role(c, everyone);
  store::add_member(c, server.id, owner, now);
  if (with_general_channel) {
    store::ChannelRow general;
    general.id = next_id();
    general.server_id = server.id;
    general.name = "général";
    general.type = "text";
    general.created_at = now;
    store::insert_channel(c, general);
    // The server row was inserted before the channel existed, so the link is set afterwards, and
    // repeated on the local copy so that the returned row matches the table.
    store::update_server(c, server.id, {{"system_channel_id", general.id}});
    server.system_channel_id = general.id;
  }
  return server;
}

Expected<Response> list_servers(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::servers_of_user(c, caller.user_id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(server_summary_json(r));
  return Response::json(200, out);
}

Expected<Response> create_server(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom du serveur"));
  // Templates create their own channels; a plain creation gets a "général" to start with.
  bool bare = false;
  if (body.contains("empty")) {
    if (!body["empty"].is_boolean()) return ApiError(400, "Champ invalide : empty");
    bare = body["empty"].get<bool>();
  }
  // Counting and creating share one write, so the limit is tested against the state the new server
  // joins. A user in 199 servers may create another; at 200 the request is refused. Servers joined
  // count as well as those owned.
  LW_TRY(created, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ServerRow> {
           if (static_cast<int>(store::servers_of_user(c, caller.user_id).size()) >= 200)
             return ApiError(400, "Vous avez atteint la limite de 200 serveurs");
           return create_server_rows(c, caller.user_id, name, s.clock.now_ms(), !bare);
         })));
  // Reached only when the write succeeded, since LW_TRY returns early on an error.
  server_events::list_changed(s, caller.user_id, created.id);
  return Response::json(201, server_summary_json(created));
}

Expected<Response> get_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Gathers everything in one read, so channels, roles and counts agree with each other. The
  // server's own fields come from the row server_access read just before.
  LW_TRY(detail, stored(s.db.read([&](store::Conn& c) {
           json channels = json::array();
           // Channels the user has hidden are still sent, with a flag, whereas channels they may
           // not view are left out by viewable_channels.
           auto hidden = store::hidden_channels(c, a.caller.user_id, a.server.id);
           for (const auto& ch : perm::viewable_channels(c, a.who, a.server.id))
             channels.push_back(channel_json(ch, hidden.count(ch.id) > 0));
           json roles = json::array();
           for (const auto& r : store::roles_of(c, a.server.id)) roles.push_back(role_json(r));
           json mine = json::array();
           for (auto id : store::member_role_ids(c, a.server.id, a.caller.user_id))
             mine.push_back(id_to_string(id));
           // Can be empty if the membership ended after the access check; verified_at is then
           // null, as for a member who has not accepted the rules.
           auto me = store::member(c, a.server.id, a.caller.user_id);
           json server = server_json(a.server);
           auto member_count = store::member_count(c, a.server.id);
           server["member_count"] = member_count;
           // boost_level is tested from the highest threshold down: 1 boost gives level 0, 2 to 6
           // give 1, 7 to 13 give 2, and 14 or more give 3. With 8 boosts, the test for 14 fails
           // and the test for 7 gives level 2.
           json out = {
               {"server", server},
               {"name", a.server.name},
               {"channels", channels},
               {"roles", roles},
               {"my_role_ids", mine},
               {"member",
                {{"verified_at", me && me->verified_at ? json(iso8601(*me->verified_at)) : json(nullptr)}}},
               {"boost_level", a.server.boost_count >= 14  ? 3
                               : a.server.boost_count >= 7 ? 2
                               : a.server.boost_count >= 2 ? 1
                                                           : 0},
               {"boost_count", a.server.boost_count},
               {"member_count", member_count}};
           return out;
         })));
  return Response::json(200, detail);
}

Expected<Response> update_server(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // These are the server-wide permissions, as no channel has been named in this route.
  if (!a.has(flags::MANAGE_SERVER)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  // Collects only the columns named in the body, so an absent member keeps its stored value. Every
  // field is validated before the write opens, and one bad field rejects the whole request.
  std::vector<store::ColumnValue> changes;
  if (body.contains("name")) {
    LW_TRY(name, checked_name(body, "name", 100, "Le nom du serveur"));
    changes.push_back({"name", name});
  }
  // Each name serves both as the JSON member and as the column to update, so an entry added here
  // must be spelled the same in both.
  const std::pair<const char*, std::size_t> texts[] = {
      {"description", 1024}, {"icon", 2048}, {"banner", 2048}, {"welcome_message", 2000}};
  for (auto [member, max] : texts) {
    if (!body.contains(member)) continue;
    LW_TRY(v, optional_string(body, member));
    if (v && !within(*v, max)) return too_long(member, max);
    // A member that is present but yields no string clears the column to NULL, which differs from
    // leaving it out.
    changes.push_back({member, v ? store::SqlValue(*v) : store::SqlValue(nullptr)});
  }
  if (body.contains("is_public")) {
    if (!body["is_public"].is_boolean()) return ApiError(400, "Champ invalide : is_public");
    // The flag is stored as an integer, 0 or 1.
    changes.push_back({"is_public", static_cast<std::int64_t>(body["is_public"].get<bool>())});
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ServerRow> {
           LW_TRY(here, still_member(c, a));
           store::update_server(c, a.server.id, changes);
           // Read back after the update, so that the reply shows the whole row as stored,
           // including columns this request did not touch.
           auto row = store::server_by_id(c, a.server.id);
           if (!row) return ApiError(404, k_no_server);
           return *row;
         })));
  server_events::updated(s, a.server.id);
  return Response::json(200, server_json(done));
}

Expected<Response> delete_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Tests ownership and not a permission flag: a member with MANAGE_SERVER who is not the owner
  // gets 403.
  if (a.server.owner_id != a.caller.user_id)
    return ApiError(403, "Seul le propriétaire peut supprimer le serveur");
  LW_TRY(members, stored(s.db.write_if([&](store::Conn& c) -> Expected<std::vector<std::int64_t>> {
           LW_TRY(here, still_member(c, a));
           std::vector<std::int64_t> ids;
           // The ids must be collected before the delete, in the same write; afterwards there
           // would be no membership rows to tell who should be notified.
           for (const auto& m : store::members_of(c, a.server.id)) ids.push_back(m.user_id);
           store::delete_server(c, a.server.id);
           return ids;
         })));
  // Membership is gone now, so each former member is addressed directly.
  for (auto user : members) server_events::deleted(s, user, a.server.id);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> leave_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Refusing the owner keeps a server from being left with an owner who is not a member.
  if (a.server.owner_id == a.caller.user_id)
    return ApiError(
        400, "Vous êtes le propriétaire de ce serveur : transférez-le ou supprimez-le avant de le quitter");
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           store::remove_member(c, a.server.id, a.caller.user_id);
           return Ok{};
         })));
  // Two audiences: member_left tells the server, while membership_ended reaches the user who left,
  // who is no longer part of it.
  server_events::member_left(s, a.server.id, a.caller.user_id);
  server_events::membership_ended(s, a.server.id, a.caller.user_id);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> boost_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Returns the new count with the booster's name, both taken in the same write. If the user row
  // is missing the name is empty and the boost still counts.
  LW_TRY(out, stored(s.db.write_if([&](store::Conn& c) -> Expected<std::pair<int, std::string>> {
           LW_TRY(here, still_member(c, a));
           int count = store::add_boost(c, a.server.id);
           auto user = store::user_by_id(c, a.caller.user_id);
           return std::pair(count, user ? user->username : std::string());
         })));
  // The first event names the booster; the second makes clients fetch the server again, and with
  // it the new count and level.
  server_events::boosted(s, a.server.id, out.second);
  server_events::updated(s, a.server.id);
  return Response::json(200, {{"boost_count", out.first}});
}

Expected<Response> list_members(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Members and their extras come from one read, so both describe the same moment. Presence is
  // looked up later, per member, outside the read.
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           return std::pair(store::members_of(c, a.server.id), member_extras(c, a.server.id));
         })));
  json out = json::array();
  for (const auto& m : rows.first) {
    auto item = member_json(s, m, a.server.owner_id);
    auto extra = rows.second.find(m.user_id);
    json roles = json::array();
    std::optional<std::string> custom;
    // A member without an entry is still listed, with an empty role array and a null custom
    // status.
    if (extra != rows.second.end()) {
      for (auto id : extra->second.role_ids) roles.push_back(id_to_string(id));
      custom = extra->second.custom_status;
    }
    item["roles"] = roles;
    item["custom_status"] = opt(custom);
    // Activities are not recorded by this server yet.
    item["activity_type"] = nullptr;
    item["activity_name"] = nullptr;
    out.push_back(std::move(item));
  }
  return Response::json(200, out);
}

// Despite its name, the lighter of the two lists: only user ids and role ids, with no profile or
// presence.
Expected<Response> list_members_detailed(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           return std::pair(store::members_of(c, a.server.id), member_extras(c, a.server.id));
         })));
  json out = json::array();
  for (const auto& m : rows.first) {
    json roles = json::array();
    if (auto extra = rows.second.find(m.user_id); extra != rows.second.end())
      for (auto id : extra->second.role_ids) roles.push_back(id_to_string(id));
    out.push_back({{"user_id", id_to_string(m.user_id)}, {"roles", roles}});
  }
  return Response::json(200, out);
}

// Accepting the server's rules; a second time changes nothing.
Expected<Response> verify(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           // Keeps the first acceptance time, so a repeated call also answers 200.
           mark_verified(c, a.server.id, a.caller.user_id, s.clock.now_ms());
           return Ok{};
         })));
  return Response::json(200, {{"ok", true}});
}

}  // namespace

// The handlers above are local to this source file, so this table is the only way to reach them.
// Each path's {id} must keep that name, because the handlers read it through p.param("id").
void register_servers(Router& r) {
  r.add({"GET", "/servers", list_servers});
  r.add({"POST", "/servers", create_server});
  r.add({"GET", "/servers/{id}", get_server});
  r.add({"PATCH", "/servers/{id}", update_server});
  r.add({"DELETE", "/servers/{id}", delete_server});
  r.add({"POST", "/servers/{id}/leave", leave_server});
  r.add({"POST", "/servers/{id}/boost", boost_server});
  r.add({"GET", "/servers/{id}/members", list_members});
  r.add({"GET", "/servers/{id}/members/detailed", list_members_detailed});
  r.add({"POST", "/servers/{id}/verify", verify});
}

}  // namespace lw::api
