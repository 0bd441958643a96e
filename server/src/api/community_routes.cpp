// Communities: servers, members, roles as far as a server's details need them, categories,
// channels, invitations and templates. Every route checks membership and rights itself; ids
// in a path must belong to the server of the same path.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <set>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "store/communities.h"
#include "store/database.h"
#include "store/notifications.h"
#include "store/user_status.h"
#include "store/users.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
using store::perm::ALL;
using GwAudience = gateway::Audience;

const char* const k_no_server = "Serveur introuvable";
const char* const k_no_channel = "Canal introuvable";
const char* const k_forbidden = "Permissions insuffisantes";

// The cause of a failed read or write is logged by the pipeline (the database notes it).
Response internal_error() { return Response::internal(""); }

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt_id(const std::optional<std::int64_t>& v) { return v ? json(id_to_string(*v)) : json(nullptr); }

bool valid_channel_type(const std::string& t) {
  static const std::set<std::string> types = {"text", "announcement", "forum", "voice", "video", "stage"};
  return types.count(t) > 0;
}
bool voice_like(const std::string& t) { return t == "voice" || t == "video" || t == "stage"; }

json server_summary_json(const store::ServerRow& s) {
  return {{"id", id_to_string(s.id)}, {"name", s.name}, {"icon", opt(s.icon)}, {"owner_id", id_to_string(s.owner_id)}};
}

json server_json(const store::ServerRow& s) {
  return {{"id", id_to_string(s.id)},
          {"name", s.name},
          {"owner_id", id_to_string(s.owner_id)},
          {"icon", opt(s.icon)},
          {"banner", opt(s.banner)},
          {"description", opt(s.description)},
          {"is_public", s.is_public},
          {"welcome_message", opt(s.welcome_message)},
          {"system_channel_id", opt_id(s.system_channel_id)},
          {"afk_channel_id", opt_id(s.afk_channel_id)},
          {"rules_channel_id", opt_id(s.rules_channel_id)},
          {"vanity_url", opt(s.vanity_url)},
          {"content_filter", s.content_filter},
          {"server_category", opt(s.server_category)},
          {"verification_enabled", s.verification_enabled},
          {"verification_rules", opt(s.verification_rules)}};
}

json channel_json(const store::ChannelRow& c, bool hidden) {
  return {{"id", id_to_string(c.id)},
          {"server_id", id_to_string(c.server_id)},
          {"name", c.name},
          {"type", c.type},
          {"position", c.position},
          {"category_id", opt_id(c.category_id)},
          {"topic", opt(c.topic)},
          {"slowmode_delay", c.slowmode_delay},
          {"is_nsfw", c.is_nsfw},
          {"archived", c.archived},
          {"hidden", hidden},
          {"user_limit", c.user_limit ? json(*c.user_limit) : json(nullptr)},
          // The hash itself never leaves the server; clients only test that one is set.
          {"voice_password_hash", c.voice_password_hash ? json("set") : json(nullptr)},
          {"bitrate", c.bitrate},
          {"is_auto_create", c.is_auto_create},
          {"auto_create_name", opt(c.auto_create_name)},
          {"is_temporary", c.is_temporary},
          {"default_sort", c.default_sort},
          {"require_tag", c.require_tag}};
}

json role_json(const store::RoleRow& r) {
  return {{"id", id_to_string(r.id)},
          {"name", r.name},
          {"color", r.color},
          {"permissions", r.permissions},
          {"position", r.position},
          {"hoisted", r.hoisted},
          {"mentionable", r.mentionable},
          {"is_everyone", r.is_everyone}};
}

json category_json(const store::CategoryRow& c) {
  return {{"id", id_to_string(c.id)}, {"name", c.name}, {"position", c.position}};
}

std::string presence_of(Services& s, std::int64_t user_id, const std::string& stored) {
  if (s.hub) return s.hub->visible_status(user_id);
  return stored == "invisible" ? "offline" : stored;
}

json member_json(Services& s, const store::MemberRow& m, std::int64_t owner_id) {
  return {{"user_id", id_to_string(m.user_id)},
          {"username", m.username},
          {"nickname", opt(m.nickname)},
          {"avatar", opt(m.avatar)},
          {"status", presence_of(s, m.user_id, m.status)},
          {"is_owner", m.user_id == owner_id},
          {"tags", json::array()}};
}

void publish(Services& s, GwAudience to, const char* type, json data) {
  if (s.hub) s.hub->publish(to, type, std::move(data));
}

void publish_server(Services& s, std::int64_t server_id, const char* type, json data = json::object()) {
  data["server_id"] = id_to_string(server_id);
  publish(s, {GwAudience::Kind::ServerMembers, server_id}, type, std::move(data));
}

// At most `max` characters (code points); text that is not UTF-8 never fits.
bool within(std::string_view text, std::size_t max) {
  auto len = utf8_length(text);
  return len && *len <= max;
}

Response too_long(const char* member, std::size_t max) {
  return Response::error(400, std::string("Champ trop long : ") + member + " (" + std::to_string(max) + " caractères au plus)");
}

// A name of 1 to `max` characters once trimmed.
std::variant<std::string, Response> checked_name(const json& body, const char* member, std::size_t max,
                                                 const char* what) {
  LW_TAKE(raw, required_string(body, member));
  auto name = trim(raw);
  auto len = utf8_length(name);
  if (!len || *len == 0 || *len > max)
    return Response::error(400, std::string(what) + " doit contenir entre 1 et " + std::to_string(max) + " caractères");
  return name;
}

// Whole numbers only (5 and 5.0, not 5.5 or "5"), within ±2^53 so that nothing wraps.
std::optional<std::int64_t> json_int(const json& v) {
  constexpr std::int64_t k_max = 1LL << 53;
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(k_max)) return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= -k_max && n <= k_max) return n;
    return std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d >= -static_cast<double>(k_max) && d <= static_cast<double>(k_max) && d == static_cast<double>(static_cast<std::int64_t>(d)))
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// An id as a decimal string (as ids are sent) or a positive integer.
std::optional<std::int64_t> json_id(const json& v) {
  if (v.is_string()) return parse_id(v.get<std::string>());
  if (v.is_number_unsigned() || v.is_number_integer()) {
    auto n = json_int(v);
    if (n && *n > 0) return n;
  }
  return std::nullopt;
}

// Everything a server route needs to know about its caller and server, read in one go.
struct Access {
  Caller caller;
  store::ServerRow server;
  std::uint64_t perms = 0;
  bool has(std::uint64_t flag) const { return (perms & flag) == flag; }
};

// Inside a write: whether the caller is still a member of the server (which therefore still
// exists). A write that raced the server's deletion or the caller's departure answers 404
// instead of tripping over a missing row.
bool still_member(store::Conn& c, const Access& a) { return store::is_member(c, a.server.id, a.caller.user_id); }

// Inside a write: the channel still exists in the server, and the caller is still a member.
bool channel_still_there(store::Conn& c, const Access& a, std::int64_t channel_id) {
  auto ch = store::channel_by_id(c, channel_id);
  return ch && ch->server_id == a.server.id && still_member(c, a);
}

// 401 without sign-in; 404 for a missing server and for one the caller is not a member of, so
// outsiders learn nothing of it.
std::variant<Access, Response> server_access(const Request& req, Services& s, const std::string& id_text) {
  LW_TAKE(caller, require_caller(req, s));
  auto id = parse_id(id_text);
  if (!id) return Response::error(404, k_no_server);
  auto row = s.db.read([&](store::Conn& c) -> std::optional<std::pair<store::ServerRow, std::uint64_t>> {
    auto server = store::server_by_id(c, *id);
    if (!server || !store::is_member(c, *id, caller.user_id)) return std::nullopt;
    return std::pair(*server, store::member_permissions(c, *id, caller.user_id));
  });
  if (!row) return internal_error();
  if (!*row) return Response::error(404, k_no_server);
  return Access{caller, (*row)->first, (*row)->second};
}

// The channel of a server route, which must belong to that server.
std::variant<store::ChannelRow, Response> server_channel(Services& s, const Access& a, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return Response::error(404, k_no_channel);
  auto row = s.db.read([&](store::Conn& c) { return store::channel_by_id(c, *id); });
  if (!row) return internal_error();
  if (!*row || (*row)->server_id != a.server.id || !a.has(store::perm::VIEW_CHANNEL))
    return Response::error(404, k_no_channel);
  return **row;
}

// A channel named without its server: the caller must be a member who can see it.
std::variant<std::pair<Access, store::ChannelRow>, Response> channel_access(const Request& req, Services& s,
                                                                           const std::string& id_text) {
  LW_TAKE(caller, require_caller(req, s));
  auto id = parse_id(id_text);
  if (!id) return Response::error(404, k_no_channel);
  auto row = s.db.read([&](store::Conn& c) -> std::optional<std::tuple<store::ChannelRow, store::ServerRow, std::uint64_t>> {
    auto ch = store::channel_by_id(c, *id);
    if (!ch || !store::is_member(c, ch->server_id, caller.user_id)) return std::nullopt;
    auto server = store::server_by_id(c, ch->server_id);
    if (!server) return std::nullopt;
    return std::tuple(*ch, *server, store::member_permissions(c, ch->server_id, caller.user_id));
  });
  if (!row) return internal_error();
  if (!*row) return Response::error(404, k_no_channel);
  auto& [ch, server, perms] = **row;
  if (!(perms & store::perm::VIEW_CHANNEL)) return Response::error(404, k_no_channel);
  return std::pair(Access{caller, server, perms}, ch);
}

// --- servers

store::ServerRow create_server_rows(store::Conn& c, std::int64_t owner, const std::string& name, std::int64_t now,
                                    bool with_general_channel) {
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
  everyone.permissions = store::perm::EVERYONE_DEFAULT;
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
    store::update_server(c, server.id, {{"system_channel_id", general.id}});
    server.system_channel_id = general.id;
  }
  return server;
}

Response list_servers(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  auto rows = s.db.read([&](store::Conn& c) { return store::servers_of_user(c, caller.user_id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& r : *rows) out.push_back(server_summary_json(r));
  return Response::json(200, out);
}

Response create_server(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  LW_TAKE(body, parse_object(req));
  LW_TAKE(name, checked_name(body, "name", 100, "Le nom du serveur"));
  // Templates create their own channels; a plain creation gets a "général" to start with.
  bool bare = false;
  if (body.contains("empty")) {
    if (!body["empty"].is_boolean()) return Response::error(400, "Champ invalide : empty");
    bare = body["empty"].get<bool>();
  }
  auto created = s.db.write([&](store::Conn& c) {
    if (static_cast<int>(store::servers_of_user(c, caller.user_id).size()) >= 200) return std::optional<store::ServerRow>();
    return std::optional(create_server_rows(c, caller.user_id, name, s.clock.now_ms(), !bare));
  });
  if (!created) return internal_error();
  if (!*created) return Response::error(400, "Vous avez atteint la limite de 200 serveurs");
  publish(s, {GwAudience::Kind::User, caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string((*created)->id)}});
  return Response::json(201, server_summary_json(**created));
}

Response get_server(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto detail = s.db.read([&](store::Conn& c) {
    json channels = json::array();
    if (a.has(store::perm::VIEW_CHANNEL)) {
      auto hidden = store::hidden_channels(c, a.caller.user_id, a.server.id);
      for (const auto& ch : store::channels_of(c, a.server.id)) channels.push_back(channel_json(ch, hidden.count(ch.id) > 0));
    }
    json roles = json::array();
    for (const auto& r : store::roles_of(c, a.server.id)) roles.push_back(role_json(r));
    json mine = json::array();
    for (auto id : store::member_role_ids(c, a.server.id, a.caller.user_id)) mine.push_back(id_to_string(id));
    auto me = store::member(c, a.server.id, a.caller.user_id);
    json server = server_json(a.server);
    json out = {{"server", server},
                {"name", a.server.name},
                {"channels", channels},
                {"roles", roles},
                {"my_role_ids", mine},
                {"member", {{"verified_at", me && me->verified_at ? json(iso8601(*me->verified_at)) : json(nullptr)}}},
                {"boost_level", a.server.boost_count >= 14 ? 3 : a.server.boost_count >= 7 ? 2 : a.server.boost_count >= 2 ? 1 : 0},
                {"boost_count", a.server.boost_count},
                {"member_count", store::member_count(c, a.server.id)}};
    return out;
  });
  if (!detail) return internal_error();
  return Response::json(200, *detail);
}

Response update_server(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::MANAGE_SERVER)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  std::vector<store::ColumnValue> changes;
  if (body.contains("name")) {
    LW_TAKE(name, checked_name(body, "name", 100, "Le nom du serveur"));
    changes.push_back({"name", name});
  }
  const std::pair<const char*, std::size_t> texts[] = {{"description", 1024}, {"icon", 2048}, {"banner", 2048},
                                                       {"welcome_message", 2000}};
  for (auto [member, max] : texts) {
    if (!body.contains(member)) continue;
    LW_TAKE(v, optional_string(body, member));
    if (v && !within(*v, max)) return too_long(member, max);
    changes.push_back({member, v ? store::SqlValue(*v) : store::SqlValue(nullptr)});
  }
  if (body.contains("is_public")) {
    if (!body["is_public"].is_boolean()) return Response::error(400, "Champ invalide : is_public");
    changes.push_back({"is_public", static_cast<std::int64_t>(body["is_public"].get<bool>())});
  }
  auto done = s.db.write([&](store::Conn& c) -> std::optional<store::ServerRow> {
    if (!still_member(c, a)) return std::nullopt;
    store::update_server(c, a.server.id, changes);
    return store::server_by_id(c, a.server.id);
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_server);
  publish_server(s, a.server.id, "SERVER_UPDATE");
  return Response::json(200, server_json(**done));
}

Response delete_server(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (a.server.owner_id != a.caller.user_id)
    return Response::error(403, "Seul le propriétaire peut supprimer le serveur");
  auto members = s.db.write([&](store::Conn& c) -> std::optional<std::vector<std::int64_t>> {
    if (!still_member(c, a)) return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const auto& m : store::members_of(c, a.server.id)) ids.push_back(m.user_id);
    store::delete_server(c, a.server.id);
    return ids;
  });
  if (!members) return internal_error();
  if (!*members) return Response::error(404, k_no_server);
  // Membership is gone now, so each former member is addressed directly.
  for (auto user : **members)
    publish(s, {GwAudience::Kind::User, user}, "SERVER_DELETE", {{"server_id", id_to_string(a.server.id)}});
  return Response::json(200, {{"ok", true}});
}

Response leave_server(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (a.server.owner_id == a.caller.user_id)
    return Response::error(400,
                           "Vous êtes le propriétaire de ce serveur : transférez-le ou supprimez-le avant de le quitter");
  auto done = s.db.write([&](store::Conn& c) {
    if (!still_member(c, a)) return false;
    store::remove_member(c, a.server.id, a.caller.user_id);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_server);
  publish_server(s, a.server.id, "MEMBER_LEAVE", {{"user_id", id_to_string(a.caller.user_id)}});
  publish(s, {GwAudience::Kind::User, a.caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string(a.server.id)}});
  if (s.hub) s.hub->presence_changed(a.caller.user_id);
  return Response::json(200, {{"ok", true}});
}

Response mark_server_read(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto marker = next_id();
  auto done = s.db.write([&](store::Conn& c) {
    if (!still_member(c, a)) return false;
    for (const auto& ch : store::channels_of(c, a.server.id)) store::mark_read(c, a.caller.user_id, ch.id, marker);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_server);
  return Response::json(200, {{"ok", true}});
}

Response list_members(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto rows = s.db.read([&](store::Conn& c) { return store::members_of(c, a.server.id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& m : *rows) out.push_back(member_json(s, m, a.server.owner_id));
  return Response::json(200, out);
}

Response list_roles(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto rows = s.db.read([&](store::Conn& c) { return store::roles_of(c, a.server.id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& r : *rows) out.push_back(role_json(r));
  return Response::json(200, out);
}

// --- categories

Response list_categories(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto rows = s.db.read([&](store::Conn& c) { return store::categories_of(c, a.server.id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& r : *rows) out.push_back(category_json(r));
  return Response::json(200, out);
}

Response create_category(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  LW_TAKE(name, checked_name(body, "name", 100, "Le nom de la catégorie"));
  std::optional<int> position;
  if (body.contains("position") && !body["position"].is_null()) {
    auto n = json_int(body["position"]);
    if (!n || *n < 0 || *n > 10000) return Response::error(400, "Champ invalide : position");
    position = static_cast<int>(*n);
  }
  store::CategoryRow row{next_id(), a.server.id, name, 0};
  auto done = s.db.write([&](store::Conn& c) -> std::optional<Response> {
    if (!still_member(c, a)) return Response::error(404, k_no_server);
    if (store::categories_of(c, a.server.id).size() >= 200)
      return Response::error(400, "Ce serveur a atteint la limite de 200 catégories");
    row.position = position ? *position : static_cast<int>(store::categories_of(c, a.server.id).size());
    store::insert_category(c, row);
    return std::nullopt;
  });
  if (!done) return internal_error();
  if (*done) return std::move(**done);
  publish_server(s, a.server.id, "CATEGORY_CREATE", {{"category", category_json(row)}});
  return Response::json(201, category_json(row));
}

Response delete_category(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  auto id = parse_id(p.at(1));
  auto done = s.db.write([&](store::Conn& c) {
    auto cat = id ? store::category_by_id(c, *id) : std::nullopt;
    if (!cat || cat->server_id != a.server.id || !still_member(c, a)) return false;
    store::delete_category(c, cat->id);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, "Catégorie introuvable");
  publish_server(s, a.server.id, "CATEGORY_DELETE", {{"category_id", id_to_string(*id)}});
  return Response::json(200, {{"ok", true}});
}

// --- channels

// Reads the optional channel settings shared by creation and update into column writes.
std::optional<Response> channel_settings(const json& body, const std::string& type, std::vector<store::ColumnValue>& out,
                                         std::optional<std::string>* password, bool* remove_password) {
  if (body.contains("topic")) {
    LW_TAKE(topic, optional_string(body, "topic"));
    std::string t = topic ? trim(*topic) : std::string();
    if (!within(t, 1024)) return Response::error(400, "La description ne peut dépasser 1024 caractères");
    out.push_back({"topic", t.empty() ? store::SqlValue(nullptr) : store::SqlValue(t)});
  }
  auto int_member = [&](const char* name, std::int64_t lo, std::int64_t hi, bool nullable) -> std::optional<Response> {
    if (!body.contains(name)) return std::nullopt;
    const auto& v = body[name];
    if (v.is_null() && nullable) {
      out.push_back({name, nullptr});
      return std::nullopt;
    }
    auto n = json_int(v);
    if (!n || *n < lo || *n > hi) return Response::error(400, std::string("Champ invalide : ") + name);
    out.push_back({name, *n});
    return std::nullopt;
  };
  auto bool_member = [&](const char* name) -> std::optional<Response> {
    if (!body.contains(name)) return std::nullopt;
    if (!body[name].is_boolean()) return Response::error(400, std::string("Champ invalide : ") + name);
    out.push_back({name, static_cast<std::int64_t>(body[name].get<bool>())});
    return std::nullopt;
  };
  if (auto e = int_member("slowmode_delay", 0, 21600, false)) return e;
  if (auto e = int_member("user_limit", 0, 99, true)) return e;
  if (auto e = int_member("bitrate", 8000, 384000, false)) return e;
  if (auto e = bool_member("is_nsfw")) return e;
  if (auto e = bool_member("is_auto_create")) return e;
  if (auto e = bool_member("require_tag")) return e;
  if (body.contains("auto_create_name")) {
    LW_TAKE(n, optional_string(body, "auto_create_name"));
    std::string t = n ? trim(*n) : std::string();
    if (!within(t, 100)) return too_long("auto_create_name", 100);
    out.push_back({"auto_create_name", t.empty() ? store::SqlValue(nullptr) : store::SqlValue(t)});
  }
  if (body.contains("default_sort")) {
    static const std::set<std::string> sorts = {"latest_activity", "creation_date", "most_replies", "most_reactions"};
    if (!body["default_sort"].is_string() || !sorts.count(body["default_sort"].get<std::string>()))
      return Response::error(400, "Champ invalide : default_sort");
    out.push_back({"default_sort", body["default_sort"].get<std::string>()});
  }
  if (password && body.contains("voice_password")) {
    LW_TAKE(pw, optional_string(body, "voice_password"));
    if (pw && !trim(*pw).empty()) {
      if (!voice_like(type)) return Response::error(400, "Seuls les canaux vocaux acceptent un mot de passe");
      if (!within(*pw, 128)) return Response::error(400, "Le mot de passe vocal ne peut dépasser 128 caractères");
      *password = trim(*pw);
    }
  }
  if (remove_password && body.contains("remove_voice_password")) {
    if (!body["remove_voice_password"].is_boolean()) return Response::error(400, "Champ invalide : remove_voice_password");
    *remove_password = body["remove_voice_password"].get<bool>();
  }
  return std::nullopt;
}

std::optional<std::string> hash_voice_password(const std::string& pw) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out.data());
}

Response create_channel(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  LW_TAKE(name, checked_name(body, "name", 100, "Le nom du canal"));
  std::string type = "text";
  if (body.contains("type")) {
    if (!body["type"].is_string() || !valid_channel_type(body["type"].get<std::string>()))
      return Response::error(400, "Type de canal invalide");
    type = body["type"].get<std::string>();
  }
  std::optional<std::int64_t> category;
  if (body.contains("category_id") && !body["category_id"].is_null()) {
    category = json_id(body["category_id"]);
    if (!category) return Response::error(400, "Champ invalide : category_id");
  }
  std::optional<int> position;
  if (body.contains("position") && !body["position"].is_null()) {
    auto n = json_int(body["position"]);
    if (!n || *n < 0 || *n > 10000) return Response::error(400, "Champ invalide : position");
    position = static_cast<int>(*n);
  }
  std::vector<store::ColumnValue> settings;
  std::optional<std::string> password;
  if (auto e = channel_settings(body, type, settings, &password, nullptr)) return std::move(*e);
  std::optional<std::string> password_hash;
  if (password) {
    password_hash = hash_voice_password(*password);
    if (!password_hash) return Response::internal("voice password hashing failed");
  }

  store::ChannelRow row;
  row.id = next_id();
  row.server_id = a.server.id;
  row.name = name;
  row.type = type;
  row.category_id = category;
  row.created_at = s.clock.now_ms();
  auto done = s.db.write([&](store::Conn& c) -> std::optional<Response> {
    if (!still_member(c, a)) return Response::error(404, k_no_server);
    if (category) {
      auto cat = store::category_by_id(c, *category);
      if (!cat || cat->server_id != a.server.id) return Response::error(400, "Catégorie introuvable");
    }
    if (store::channels_of(c, a.server.id).size() >= 500)
      return Response::error(400, "Ce serveur a atteint la limite de 500 canaux");
    row.position = position ? *position : store::next_channel_position(c, a.server.id, category);
    store::insert_channel(c, row);
    store::update_channel(c, row.id, settings);
    if (password_hash) store::update_channel(c, row.id, {{"voice_password_hash", *password_hash}});
    return std::nullopt;
  });
  if (!done) return internal_error();
  if (*done) return std::move(**done);
  auto fresh = s.db.read([&](store::Conn& c) { return store::channel_by_id(c, row.id); });
  if (!fresh) return internal_error();
  if (!*fresh) return Response::error(404, k_no_channel);
  auto out = channel_json(**fresh, false);
  publish_server(s, a.server.id, "CHANNEL_CREATE", {{"channel", out}});
  return Response::json(201, out);
}

Response update_channel(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  LW_TAKE(ch, server_channel(s, a, p.at(1)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  std::vector<store::ColumnValue> changes;
  if (body.contains("name") && !body["name"].is_null()) {
    LW_TAKE(raw, required_string(body, "name"));
    // An empty name keeps the old one.
    if (!trim(raw).empty()) {
      LW_TAKE(name, checked_name(body, "name", 100, "Le nom du canal"));
      changes.push_back({"name", name});
    }
  }
  std::optional<std::string> password;
  bool remove_password = false;
  if (auto e = channel_settings(body, ch.type, changes, &password, &remove_password)) return std::move(*e);
  if (remove_password) {
    changes.push_back({"voice_password_hash", nullptr});
  } else if (password) {
    auto h = hash_voice_password(*password);
    if (!h) return Response::internal("voice password hashing failed");
    changes.push_back({"voice_password_hash", *h});
  }
  auto fresh = s.db.write([&](store::Conn& c) -> std::optional<store::ChannelRow> {
    if (!channel_still_there(c, a, ch.id)) return std::nullopt;
    store::update_channel(c, ch.id, changes);
    return store::channel_by_id(c, ch.id);
  });
  if (!fresh) return internal_error();
  if (!*fresh) return Response::error(404, k_no_channel);
  auto out = channel_json(**fresh, false);
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel", out}});
  return Response::json(200, out);
}

Response delete_channel(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  LW_TAKE(ch, server_channel(s, a, p.at(1)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  auto done = s.db.write([&](store::Conn& c) {
    if (!channel_still_there(c, a, ch.id)) return false;
    store::delete_channel(c, ch.id);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  publish_server(s, a.server.id, "CHANNEL_DELETE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

Response reorder_channels(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  auto it = body.find("channel_ids");
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > 500)
    return Response::error(400, "Champ invalide : channel_ids");
  std::vector<std::int64_t> ids;
  for (const auto& v : *it) {
    auto id = json_id(v);
    if (!id) return Response::error(400, "Champ invalide : channel_ids");
    if (std::find(ids.begin(), ids.end(), *id) != ids.end()) return Response::error(400, "Canal en double dans channel_ids");
    ids.push_back(*id);
  }
  auto done = s.db.write([&](store::Conn& c) {
    for (auto id : ids)
      if (!channel_still_there(c, a, id)) return false;
    for (std::size_t i = 0; i < ids.size(); ++i)
      store::update_channel(c, ids[i], {{"position", static_cast<std::int64_t>(i)}});
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  publish_server(s, a.server.id, "CHANNELS_REORDER");
  return Response::json(200, {{"ok", true}});
}

Response move_channel(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  if (!body.contains("category_id")) return Response::error(400, "Champ manquant : category_id");
  std::optional<std::int64_t> category;
  if (!body["category_id"].is_null()) {
    category = json_id(body["category_id"]);
    if (!category) return Response::error(400, "Champ invalide : category_id");
  }
  auto done = s.db.write([&](store::Conn& c) -> std::optional<const char*> {
    if (!channel_still_there(c, a, ch.id)) return k_no_channel;
    if (category) {
      auto cat = store::category_by_id(c, *category);
      if (!cat || cat->server_id != a.server.id) return "Catégorie introuvable";
    }
    store::update_channel(c, ch.id, {{"category_id", category ? store::SqlValue(*category) : store::SqlValue(nullptr)},
                                     {"position", static_cast<std::int64_t>(store::next_channel_position(c, a.server.id, category))}});
    return std::nullopt;
  });
  if (!done) return internal_error();
  if (*done) return Response::error(404, **done);
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

Response toggle_archive(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  LW_TAKE(ch, server_channel(s, a, p.at(1)));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  bool archived = !ch.archived;
  auto done = s.db.write([&](store::Conn& c) {
    if (!channel_still_there(c, a, ch.id)) return false;
    store::update_channel(c, ch.id, {{"archived", static_cast<std::int64_t>(archived)}});
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  publish_server(s, a.server.id, "CHANNEL_ARCHIVE_UPDATE", {{"channel_id", id_to_string(ch.id)}, {"archived", archived}});
  return Response::json(200, {{"archived", archived}});
}

Response set_hidden(const Request& req, Services& s, const Params& p, bool hidden) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  auto done = s.db.write([&](store::Conn& c) {
    if (!channel_still_there(c, a, ch.id)) return false;
    store::set_channel_hidden(c, a.caller.user_id, ch.id, hidden);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  // Hiding is personal: only the caller's other tabs hear of it.
  publish(s, {GwAudience::Kind::User, a.caller.user_id}, "CHANNEL_UPDATE",
          {{"server_id", id_to_string(a.server.id)}, {"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"hidden", hidden}});
}

Response list_tags(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto tags = s.db.read([&](store::Conn& c) { return store::channel_tags(c, pair.second.id); });
  if (!tags) return internal_error();
  return Response::json(200, *tags);
}

Response add_tag(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  LW_TAKE(name, checked_name(body, "name", 20, "Le tag"));
  auto done = s.db.write([&](store::Conn& c) -> std::optional<Response> {
    if (!channel_still_there(c, a, ch.id)) return Response::error(404, k_no_channel);
    if (store::channel_tags(c, ch.id).size() >= 50) return Response::error(400, "Ce forum a atteint la limite de 50 tags");
    store::add_channel_tag(c, ch.id, name);
    return std::nullopt;
  });
  if (!done) return internal_error();
  if (*done) return std::move(**done);
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(201, {{"name", name}});
}

Response remove_tag(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return Response::error(403, k_forbidden);
  auto tag = percent_decode(p.at(1));
  if (!tag) return Response::error(400, "Tag invalide");
  auto removed = s.db.write([&](store::Conn& c) { return channel_still_there(c, a, ch.id) && store::remove_channel_tag(c, ch.id, *tag); });
  if (!removed) return internal_error();
  if (!*removed) return Response::error(404, "Tag introuvable");
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

// --- invitations

std::string invite_code() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int i = 0; i < 10; ++i) code.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return code;
}

std::string invite_url(const Services& s, const std::string& code) {
  return s.config.public_origin + "/invite/" + code;
}

Response create_invite(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  if (!a.has(store::perm::CREATE_INVITE)) return Response::error(403, k_forbidden);
  LW_TAKE(body, parse_object(req));
  std::int64_t max_age = 7 * 24 * 3600, max_uses = 0;
  if (body.contains("max_age")) {
    auto n = json_int(body["max_age"]);
    if (!n || *n < 0 || *n > 365LL * 24 * 3600) return Response::error(400, "Durée de validité invalide");
    max_age = *n;
  }
  if (body.contains("max_uses")) {
    auto n = json_int(body["max_uses"]);
    if (!n || *n < 0 || *n > 10000) return Response::error(400, "Nombre d'utilisations invalide");
    max_uses = *n;
  }
  store::InviteRow row;
  row.code = invite_code();
  row.server_id = a.server.id;
  row.creator_id = a.caller.user_id;
  row.max_uses = static_cast<int>(max_uses);
  row.created_at = s.clock.now_ms();
  if (max_age > 0) row.expires_at = row.created_at + max_age * 1000;
  auto done = s.db.write([&](store::Conn& c) {
    if (!still_member(c, a)) return false;
    store::insert_invite(c, row);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_server);
  return Response::json(201, {{"code", row.code},
                              {"url", invite_url(s, row.code)},
                              {"expires_at", row.expires_at ? json(iso8601(*row.expires_at)) : json(nullptr)},
                              {"max_uses", row.max_uses},
                              {"uses", 0}});
}

bool invite_usable(const store::InviteRow& inv, std::int64_t now) {
  if (inv.expires_at && *inv.expires_at <= now) return false;
  return inv.max_uses == 0 || inv.uses < inv.max_uses;
}

// Answers without sign-in: the invitation page is reachable signed out.
Response preview_invite(const Request&, Services& s, const Params& p) {
  const auto& code = p.at(0);
  if (code.empty() || code.size() > 64) return Response::error(404, "Invitation invalide ou expirée");
  auto found = s.db.read([&](store::Conn& c) -> std::optional<json> {
    auto inv = store::invite_by_code(c, code);
    if (!inv || !invite_usable(*inv, s.clock.now_ms())) return std::nullopt;
    auto server = store::server_by_id(c, inv->server_id);
    if (!server) return std::nullopt;
    return json{{"code", inv->code},
                {"server", {{"id", id_to_string(server->id)},
                            {"name", server->name},
                            {"icon", opt(server->icon)},
                            {"member_count", store::member_count(c, server->id)}}}};
  });
  if (!found) return internal_error();
  if (!*found) return Response::error(404, "Invitation invalide ou expirée");
  return Response::json(200, **found);
}

Response join_by_invite(const Request& req, Services& s, const Params& p) {
  LW_TAKE(caller, require_caller(req, s));
  const auto& code = p.at(0);
  enum class Outcome { Joined, Already, Invalid };
  store::ServerRow server;
  auto done = s.db.write([&](store::Conn& c) {
    auto inv = code.size() <= 64 ? store::invite_by_code(c, code) : std::nullopt;
    if (!inv) return Outcome::Invalid;
    auto row = store::server_by_id(c, inv->server_id);
    if (!row) return Outcome::Invalid;
    server = *row;
    // A member who follows the link again is simply taken there, without using the invitation.
    if (store::is_member(c, server.id, caller.user_id)) return Outcome::Already;
    if (!store::take_invite_use(c, code, s.clock.now_ms())) return Outcome::Invalid;
    store::add_member(c, server.id, caller.user_id, s.clock.now_ms());
    return Outcome::Joined;
  });
  if (!done) return internal_error();
  if (*done == Outcome::Invalid) return Response::error(404, "Invitation invalide ou expirée");
  if (*done == Outcome::Joined) {
    publish_server(s, server.id, "MEMBER_JOIN", {{"user_id", id_to_string(caller.user_id)}});
    publish(s, {GwAudience::Kind::User, caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string(server.id)}});
    if (s.hub) s.hub->presence_changed(caller.user_id);
  }
  return Response::json(200, {{"id", id_to_string(server.id)}, {"name", server.name}, {"already_member", *done == Outcome::Already}});
}

// --- templates

Response list_templates(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  auto rows = s.db.read([&](store::Conn& c) {
    return std::pair(store::public_templates(c), store::templates_of(c, caller.user_id));
  });
  if (!rows) return internal_error();
  auto to_json = [](const store::TemplateRow& t) {
    json data = json::parse(t.template_data, nullptr, false);
    return json{{"id", id_to_string(t.id)},
                {"name", t.name},
                {"description", opt(t.description)},
                {"usage_count", t.usage_count},
                {"created_at", iso8601(t.created_at)},
                {"template_data", data.is_discarded() ? json::object() : data}};
  };
  json pub = json::array(), mine = json::array();
  for (const auto& t : rows->first) pub.push_back(to_json(t));
  for (const auto& t : rows->second) mine.push_back(to_json(t));
  return Response::json(200, {{"public", pub}, {"mine", mine}});
}

// --- the user's own presence

Response patch_me(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  LW_TAKE(body, parse_object(req));
  LW_TAKE(new_name, username_member(body));
  if (body.contains("status")) {
    static const std::set<std::string> statuses = {"online", "idle", "dnd", "invisible"};
    if (!body["status"].is_string() || !statuses.count(body["status"].get<std::string>()))
      return Response::error(400, "Statut invalide");
  }
  bool name_taken = false;
  auto user = s.db.write([&](store::Conn& c) -> std::optional<store::UserRow> {
    if (new_name && !store::set_username(c, caller.user_id, *new_name, fold_case(*new_name))) {
      name_taken = true;
      return std::nullopt;
    }
    if (body.contains("status")) store::set_user_status(c, caller.user_id, body["status"].get<std::string>());
    return store::user_by_id(c, caller.user_id);
  });
  if (!user) return internal_error();
  if (name_taken) return Response::error(409, "Ce nom d'utilisateur est déjà pris");
  if (!*user) return Response::error(401, "Non authentifié");
  if (body.contains("status") && s.hub) s.hub->presence_changed(caller.user_id);
  return Response::json(200, user_json(**user, api::Audience::Self));
}

Response patch_custom_status(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  LW_TAKE(body, parse_object(req));
  LW_TAKE(text, optional_string(body, "custom_status"));
  LW_TAKE(emoji, optional_string(body, "custom_status_emoji"));
  auto clean = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    auto t = trim(*v);
    return t.empty() ? std::nullopt : std::optional(t);
  };
  auto status = clean(text), icon = clean(emoji);
  if (status && !within(*status, 128)) return Response::error(400, "Le statut ne peut dépasser 128 caractères");
  // Two characters, as the picker allows: a skin tone or a flag is two code points.
  if (icon && !within(*icon, 2)) return Response::error(400, "L'emoji du statut ne peut dépasser 2 caractères");
  auto user = s.db.write([&](store::Conn& c) {
    store::set_custom_status(c, caller.user_id, status, icon);
    return store::user_by_id(c, caller.user_id);
  });
  if (!user) return internal_error();
  if (!*user) return Response::error(401, "Non authentifié");
  json event = {{"user_id", id_to_string(caller.user_id)},
                {"custom_status", opt(status)},
                {"custom_status_emoji", opt(icon)}};
  if (s.hub) {
    event["status"] = s.hub->visible_status(caller.user_id);
    s.hub->publish_presence(caller.user_id, event);
  }
  return Response::json(200, user_json(**user, api::Audience::Self));
}

Response boost_server(const Request& req, Services& s, const Params& p) {
  LW_TAKE(a, server_access(req, s, p.at(0)));
  auto out = s.db.write([&](store::Conn& c) -> std::optional<std::pair<int, std::string>> {
    if (!still_member(c, a)) return std::nullopt;
    int count = store::add_boost(c, a.server.id);
    auto user = store::user_by_id(c, a.caller.user_id);
    return std::pair(count, user ? user->username : std::string());
  });
  if (!out) return internal_error();
  if (!*out) return Response::error(404, k_no_server);
  publish_server(s, a.server.id, "SERVER_BOOST", {{"username", (*out)->second}});
  publish_server(s, a.server.id, "SERVER_UPDATE");
  return Response::json(200, {{"boost_count", (*out)->first}});
}

Response patch_focus_mode(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  LW_TAKE(body, parse_object(req));
  // `enabled` is the name to use, and wins; `focus_mode` is still read for older clients.
  std::optional<bool> on;
  for (const char* name : {"focus_mode", "enabled"}) {
    auto it = body.find(name);
    if (it == body.end()) continue;
    if (!it->is_boolean()) return Response::error(400, std::string("Champ invalide : ") + name);
    on = it->get<bool>();
  }
  if (!on) return Response::error(400, "Champ manquant : enabled");
  auto user = s.db.write([&](store::Conn& c) {
    store::set_focus_mode(c, caller.user_id, *on);
    return store::user_by_id(c, caller.user_id);
  });
  if (!user) return internal_error();
  if (!*user) return Response::error(401, "Non authentifié");
  return Response::json(200, user_json(**user, api::Audience::Self));
}

// --- notification settings, read markers

std::variant<store::NotificationSetting, Response> notification_body(const json& body) {
  static const std::set<std::string> levels = {"inherit", "all", "mentions", "nothing"};
  auto level = body.find("level");
  if (level == body.end() || !level->is_string() || !levels.count(level->get<std::string>()))
    return Response::error(400, "Champ invalide : level (inherit, all, mentions ou nothing)");
  auto muted = body.find("muted");
  if (muted == body.end() || !muted->is_boolean()) return Response::error(400, "Champ invalide : muted");
  return store::NotificationSetting{0, level->get<std::string>(), muted->get<bool>()};
}

json notification_json(const char* key, const store::NotificationSetting& n) {
  return {{key, id_to_string(n.target_id)}, {"level", n.level}, {"muted", n.muted}};
}

Response list_channel_notifications(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  auto rows = s.db.read([&](store::Conn& c) { return store::channel_notifications(c, caller.user_id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& n : *rows) out.push_back(notification_json("channel_id", n));
  return Response::json(200, out);
}

Response set_channel_notifications(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  LW_TAKE(body, parse_object(req));
  LW_TAKE(setting, notification_body(body));
  setting.target_id = ch.id;
  auto done = s.db.write([&](store::Conn& c) {
    if (!channel_still_there(c, a, ch.id)) return false;
    store::set_channel_notification(c, a.caller.user_id, setting);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  return Response::json(200, notification_json("channel_id", setting));
}

Response list_server_notifications(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  auto rows = s.db.read([&](store::Conn& c) { return store::server_notifications(c, caller.user_id); });
  if (!rows) return internal_error();
  json out = json::array();
  for (const auto& n : *rows) out.push_back(notification_json("server_id", n));
  return Response::json(200, out);
}

Response set_server_notifications(const Request& req, Services& s, const Params&) {
  LW_TAKE(body, parse_object(req));
  auto sid = body.find("server_id");
  std::string id_text;
  if (sid != body.end() && sid->is_string()) id_text = sid->get<std::string>();
  else if (sid != body.end() && sid->is_number_integer()) id_text = std::to_string(sid->get<std::int64_t>());
  else return Response::error(400, "Champ invalide : server_id");
  LW_TAKE(a, server_access(req, s, id_text));
  LW_TAKE(setting, notification_body(body));
  setting.target_id = a.server.id;
  auto done = s.db.write([&](store::Conn& c) {
    if (!still_member(c, a)) return false;
    store::set_server_notification(c, a.caller.user_id, setting);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_server);
  return Response::json(200, notification_json("server_id", setting));
}

Response mark_channel_read(const Request& req, Services& s, const Params& p) {
  LW_TAKE(pair, channel_access(req, s, p.at(0)));
  auto& [a, ch] = pair;
  auto marker = next_id();
  auto done = s.db.write([&](store::Conn& c) {
    if (!channel_still_there(c, a, ch.id)) return false;
    store::mark_read(c, a.caller.user_id, ch.id, marker);
    return true;
  });
  if (!done) return internal_error();
  if (!*done) return Response::error(404, k_no_channel);
  return Response::json(200, {{"ok", true}});
}

Response mark_all_read(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  auto marker = next_id();
  auto done = s.db.write([&](store::Conn& c) {
    for (const auto& server : store::servers_of_user(c, caller.user_id))
      for (const auto& ch : store::channels_of(c, server.id)) store::mark_read(c, caller.user_id, ch.id, marker);
    return true;
  });
  if (!done) return internal_error();
  return Response::json(200, {{"ok", true}});
}

// Unread counts and mentions are of stored messages, past the reader's marker. The server
// stores no channel message yet, so both lists are empty for everyone; the read markers above
// are already kept for when they are.
Response list_unread(const Request& req, Services& s, const Params&) {
  LW_TAKE(caller, require_caller(req, s));
  (void)caller;
  return Response::json(200, json::array());
}

}  // namespace

void add_community_routes(Router& r) {
  r.add("GET", "/servers", list_servers);
  r.add("POST", "/servers", create_server);
  r.add("POST", "/servers/join/{code}", join_by_invite);
  r.add("GET", "/servers/{id}", get_server);
  r.add("PATCH", "/servers/{id}", update_server);
  r.add("DELETE", "/servers/{id}", delete_server);
  r.add("POST", "/servers/{id}/leave", leave_server);
  r.add("POST", "/servers/{id}/read", mark_server_read);
  r.add("POST", "/servers/{id}/boost", boost_server);
  r.add("GET", "/servers/{id}/members", list_members);
  r.add("GET", "/servers/{id}/roles", list_roles);
  r.add("GET", "/servers/{id}/categories", list_categories);
  r.add("POST", "/servers/{id}/categories", create_category);
  r.add("DELETE", "/servers/{id}/categories/{categoryId}", delete_category);
  r.add("POST", "/servers/{id}/channels", create_channel, Work::Heavy);
  r.add("PATCH", "/servers/{id}/channels/reorder", reorder_channels);
  r.add("PATCH", "/servers/{id}/channels/{channelId}", update_channel, Work::Heavy);
  r.add("DELETE", "/servers/{id}/channels/{channelId}", delete_channel);
  r.add("PATCH", "/servers/{id}/channels/{channelId}/archive", toggle_archive);
  r.add("PATCH", "/channels/{id}/move", move_channel);
  r.add("POST", "/channels/{id}/hide", [](const Request& q, Services& s, const Params& p) { return set_hidden(q, s, p, true); });
  r.add("DELETE", "/channels/{id}/hide", [](const Request& q, Services& s, const Params& p) { return set_hidden(q, s, p, false); });
  r.add("GET", "/channels/{id}/tags", list_tags);
  r.add("POST", "/channels/{id}/tags", add_tag);
  r.add("DELETE", "/channels/{id}/tags/{tag}", remove_tag);
  r.add("POST", "/servers/{id}/invites", create_invite);
  r.add("GET", "/invites/{code}", preview_invite);
  r.add("GET", "/templates", list_templates);
  r.add("PATCH", "/users/me", patch_me);
  r.add("PATCH", "/user/status", patch_custom_status);
  r.add("PATCH", "/user/focus-mode", patch_focus_mode);
  r.add("GET", "/user/channel-notif", list_channel_notifications);
  r.add("POST", "/user/channel-notif/{id}", set_channel_notifications);
  r.add("GET", "/user/notification-overrides", list_server_notifications);
  r.add("POST", "/user/notification-overrides", set_server_notifications);
  r.add("POST", "/channels/{id}/read", mark_channel_read);
  r.add("POST", "/unread/mark-all", mark_all_read);
  r.add("GET", "/unread", list_unread);
  r.add("GET", "/user/mentions", list_unread);
}

}  // namespace lw::api
