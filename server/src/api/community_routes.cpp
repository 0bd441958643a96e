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

// k_no_server answers a malformed id, a missing server and an outsider alike. k_no_channel does
// the same for channels, and also covers a member who lacks VIEW_CHANNEL, so the answer never
// tells which of these it was.
const char* const k_no_server = "Serveur introuvable";
const char* const k_no_channel = "Canal introuvable";
const char* const k_forbidden = "Permissions insuffisantes";

// An unset value is sent as null instead of being left out, so clients find the same members in
// each answer.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
// Ids travel as decimal strings because a 64-bit id can pass 2^53, beyond which a JavaScript
// number no longer holds every integer exactly.
json opt_id(const std::optional<std::int64_t>& v) { return v ? json(id_to_string(*v)) : json(nullptr); }

// Checked by create_channel alone. update_channel does not read a type from its body, so the type
// chosen at creation stays as far as these routes go.
bool valid_channel_type(const std::string& t) {
  static const std::set<std::string> types = {"text", "announcement", "forum", "voice", "video", "stage"};
  return types.count(t) > 0;
}
// The types that may carry a voice password; channel_settings refuses a password for the others.
bool voice_like(const std::string& t) { return t == "voice" || t == "video" || t == "stage"; }

// The short form, for the server list and for the answer to a creation. Opening a server gives the
// long form of server_json.
json server_summary_json(const store::ServerRow& s) {
  return {{"id", id_to_string(s.id)}, {"name", s.name}, {"icon", opt(s.icon)}, {"owner_id", id_to_string(s.owner_id)}};
}

// Holds no boost figures: get_server adds those beside this object, together with the member
// count. Members that are opt or opt_id here can be null.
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

// `hidden` is a parameter because it belongs to one reader and not to the channel: get_server
// looks it up in the caller's own set of hidden channels, and ChannelRow knows nothing of it.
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

// is_everyone marks the role that create_server_rows makes along with each server, so a client can
// tell it apart without relying on its name.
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

// One shape for the category list, the creation's answer and the CATEGORY_CREATE event, so a
// client can treat all three alike.
json category_json(const store::CategoryRow& c) {
  return {{"id", id_to_string(c.id)}, {"name", c.name}, {"position", c.position}};
}

// With a hub its live view wins and `stored` is not looked at. Without one the saved status is
// shown, with "invisible" turned into "offline" so that a member who chose to be unseen is not
// given away.
std::string presence_of(Services& s, std::int64_t user_id, const std::string& stored) {
  if (s.hub) return s.hub->visible_status(user_id);
  return stored == "invisible" ? "offline" : stored;
}

// Ownership is no column of the member: it comes from comparing with the server's owner_id, which
// the caller passes in. The status goes through presence_of, not straight from the row. `tags` is
// an empty list for everyone.
json member_json(Services& s, const store::MemberRow& m, std::int64_t owner_id) {
  return {{"user_id", id_to_string(m.user_id)},
          {"username", m.username},
          {"nickname", opt(m.nickname)},
          {"avatar", opt(m.avatar)},
          {"status", presence_of(s, m.user_id, m.status)},
          {"is_owner", m.user_id == owner_id},
          {"tags", json::array()}};
}

// Without a hub the event is dropped and the route still succeeds. The routes here publish after
// their write has returned without an error, since LW_TRY leaves the handler otherwise; keep that
// order, or members hear of changes that were refused.
void publish(Services& s, GwAudience to, const char* type, json data) {
  if (s.hub) s.hub->publish(to, type, std::move(data));
}

// `data` must be a JSON object, since indexing an array or a string by name throws. It is taken by
// value, so adding server_id does not touch the caller's copy. The default serves events that say
// no more than which server changed.
void publish_server(Services& s, std::int64_t server_id, const char* type, json data = json::object()) {
  data["server_id"] = id_to_string(server_id);
  publish(s, {GwAudience::Kind::ServerMembers, server_id}, type, std::move(data));
}

// At most `max` characters (code points); text that is not UTF-8 never fits.
bool within(std::string_view text, std::size_t max) {
  // Characters are counted, not bytes: "général" is 7 characters in 9 bytes and fits a limit of 7.
  auto len = utf8_length(text);
  return len && *len <= max;
}

// Names the offending member and its limit in the message, so a client that sent several texts can
// tell which one to shorten.
ApiError too_long(const char* member, std::size_t max) {
  return ApiError(400, std::string("Champ trop long : ") + member + " (" + std::to_string(max) + " caractères au plus)");
}

// A name of 1 to `max` characters once trimmed.
Expected<std::string> checked_name(const json& body, const char* member, std::size_t max,
                                                 const char* what) {
  // The length is taken after trimming and the trimmed text is what callers store: " ab " counts
  // as 2 and becomes "ab", while a name of blanks alone counts as 0 and is refused. Text that is
  // not UTF-8 gets the same message.
  LW_TRY(raw, required_string(body, member));
  auto name = trim(raw);
  auto len = utf8_length(name);
  if (!len || *len == 0 || *len > max)
    return ApiError(400, std::string(what) + " doit contenir entre 1 et " + std::to_string(max) + " caractères");
  return name;
}

// Whole numbers only (5 and 5.0, not 5.5 or "5"), within ±2^53 so that nothing wraps.
std::optional<std::int64_t> json_int(const json& v) {
  // Up to 2^53 a double holds every whole number exactly, so 5 and 5.0 lead to the same result
  // throughout the accepted range.
  constexpr std::int64_t k_max = 1LL << 53;
  // Must be tested before the signed case: nlohmann's is_number_integer is also true for unsigned
  // numbers, and a value above 2^63 read as signed would come out negative.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(k_max)) return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  // Negative numbers from a parsed body arrive here, as the parser keeps the others unsigned.
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= -k_max && n <= k_max) return n;
    return std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The range test has to stand before the cast, because converting a double that does not fit
    // in 64 bits is undefined. The last comparison drops fractions: 5.5 casts to 5, and 5.0 is not
    // 5.5. NaN fails the first comparison already.
    if (d >= -static_cast<double>(k_max) && d <= static_cast<double>(k_max) && d == static_cast<double>(static_cast<std::int64_t>(d)))
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// An id as a decimal string (as ids are sent) or a positive integer.
std::optional<std::int64_t> json_id(const json& v) {
  // The 2^53 limit of json_int is not applied to the string form, so a larger id has to be sent as
  // a string; as a number it is refused.
  if (v.is_string()) return parse_id(v.get<std::string>());
  // Floats are left out on purpose: json_int would take 5.0, but as an id it is refused.
  if (v.is_number_unsigned() || v.is_number_integer()) {
    auto n = json_int(v);
    if (n && *n > 0) return n;
  }
  return std::nullopt;
}

// Everything a server route needs to know about its caller and server, read in one go.
struct Access {
  // A snapshot taken before the handler does its work. The server may be gone or the caller may
  // have left by the time a write runs, which is why writes begin by checking again with
  // still_member or channel_still_there.
  Caller caller;
  store::ServerRow server;
  std::uint64_t perms = 0;
  // Asks for all bits of `flag`, not just one of them: with perms 01 and flag 11 the result is 01,
  // which is not 11, so the answer is false.
  bool has(std::uint64_t flag) const { return (perms & flag) == flag; }
};

// Inside a write: whether the caller is still a member of the server (which therefore still
// exists). A write that raced the server's deletion or the caller's departure answers 404
// instead of tripping over a missing row.
Expected<Ok> still_member(store::Conn& c, const Access& a) {
  if (!store::is_member(c, a.server.id, a.caller.user_id)) return ApiError(404, k_no_server);
  return Ok{};
}

// Inside a write: the channel still exists in the server, and the caller is still a member.
Expected<Ok> channel_still_there(store::Conn& c, const Access& a, std::int64_t channel_id) {
  // The server_id comparison matters for ids that come from a request body: reorder_channels
  // relies on it to refuse a channel that belongs to another server.
  auto ch = store::channel_by_id(c, channel_id);
  if (!ch || ch->server_id != a.server.id || !store::is_member(c, a.server.id, a.caller.user_id))
    return ApiError(404, k_no_channel);
  return Ok{};
}

// 401 without sign-in; 404 for a missing server and for one the caller is not a member of, so
// outsiders learn nothing of it.
Expected<Access> server_access(Services& s, const Caller& caller, const std::string& id_text) {
  // The first step of the routes under /servers/{id}. It proves membership only: a route that
  // needs a right must test it with has() on the result.
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_server);
  // Server row, membership and permissions come from one read, so they describe the same moment. A
  // missing server and a missing membership both leave as nullopt, and the answer below cannot
  // tell them apart.
  LW_TRY(row, stored(s.db.read([&](store::Conn& c) -> std::optional<std::pair<store::ServerRow, std::uint64_t>> {
    auto server = store::server_by_id(c, *id);
    if (!server || !store::is_member(c, *id, caller.user_id)) return std::nullopt;
    return std::pair(*server, store::member_permissions(c, *id, caller.user_id));
  })));
  if (!row) return ApiError(404, k_no_server);
  return Access{caller, row->first, row->second};
}

// The channel of a server route, which must belong to that server.
Expected<store::ChannelRow> server_channel(Services& s, const Access& a, const std::string& id_text) {
  // Needs an Access from server_access, which has already proved membership, so that is not asked
  // again here.
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  LW_TRY(row, stored(s.db.read([&](store::Conn& c) { return store::channel_by_id(c, *id); })));
  // A channel of another server, one that does not exist and one the caller may not view give the
  // same 404, even to a caller who may manage channels.
  if (!row || row->server_id != a.server.id || !a.has(store::perm::VIEW_CHANNEL))
    return ApiError(404, k_no_channel);
  return *row;
}

// A channel named without its server: the caller must be a member who can see it.
Expected<std::pair<Access, store::ChannelRow>> channel_access(Services& s, const Caller& caller,
                                                             const std::string& id_text) {
  // The counterpart of server_access for /channels/{id} paths: the server is found through the
  // channel, and membership is then tested against that server. The Access it returns has the same
  // meaning, so the handlers go on in the same way.
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  LW_TRY(row, stored(s.db.read([&](store::Conn& c) -> std::optional<std::tuple<store::ChannelRow, store::ServerRow, std::uint64_t>> {
    auto ch = store::channel_by_id(c, *id);
    if (!ch || !store::is_member(c, ch->server_id, caller.user_id)) return std::nullopt;
    auto server = store::server_by_id(c, ch->server_id);
    if (!server) return std::nullopt;
    return std::tuple(*ch, *server, store::member_permissions(c, ch->server_id, caller.user_id));
  })));
  if (!row) return ApiError(404, k_no_channel);
  auto& [ch, server, perms] = *row;
  // A 404 and not a 403: a refusal would confirm to the member that the channel exists.
  if (!(perms & store::perm::VIEW_CHANNEL)) return ApiError(404, k_no_channel);
  return std::pair(Access{caller, server, perms}, ch);
}

// --- servers

store::ServerRow create_server_rows(store::Conn& c, std::int64_t owner, const std::string& name, std::int64_t now,
                                    bool with_general_channel) {
  // The server's row goes in first because the role, the membership and the channel all carry its
  // id. It must run inside the caller's write, so that no server is left without its everyone role
  // or its owner's membership.
  store::ServerRow server;
  server.id = next_id();
  server.name = name;
  server.owner_id = owner;
  server.created_at = now;
  store::insert_server(c, server);
  store::RoleRow everyone;
  everyone.id = next_id();
  everyone.server_id = server.id;
  // This role carries the permissions that a new server starts with. The owner is added as an
  // ordinary member below; ownership itself is the owner_id of the server's row.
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
    // Server and channel point at each other, so the server is inserted without a system channel
    // and gets it once the channel exists. The line after it brings the returned copy in step with
    // the table.
    store::update_server(c, server.id, {{"system_channel_id", general.id}});
    server.system_channel_id = general.id;
  }
  return server;
}

// Needs no access check: the query starts from the caller, so nothing but the caller's own servers
// can come back.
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
  // When present it must be true or false; null is refused as well. Left out, the server gets its
  // first channel.
  if (body.contains("empty")) {
    if (!body["empty"].is_boolean()) return ApiError(400, "Champ invalide : empty");
    bare = body["empty"].get<bool>();
  }
  LW_TRY(created, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ServerRow> {
    // Counted inside the write that inserts, over the same rows list_servers shows. With 199
    // servers the creation passes and makes the 200th; with 200 it is refused.
    if (static_cast<int>(store::servers_of_user(c, caller.user_id).size()) >= 200)
      return ApiError(400, "Vous avez atteint la limite de 200 serveurs");
    return create_server_rows(c, caller.user_id, name, s.clock.now_ms(), !bare);
  })));
  // Sent to the creator alone, who is the only member so far. It carries no more than the id.
  publish(s, {GwAudience::Kind::User, caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string(created.id)}});
  return Response::json(201, server_summary_json(created));
}

// Gives a client what it needs to open a server in a single answer: settings, channels, roles, the
// caller's own roles and the counts.
Expected<Response> get_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(detail, stored(s.db.read([&](store::Conn& c) {
    json channels = json::array();
    // Without VIEW_CHANNEL the list is simply empty; the rest of the answer is still given.
    if (a.has(store::perm::VIEW_CHANNEL)) {
      // Channels the caller has hidden are still listed, only marked as hidden, so a client is
      // able to offer bringing them back.
      auto hidden = store::hidden_channels(c, a.caller.user_id, a.server.id);
      for (const auto& ch : store::channels_of(c, a.server.id)) channels.push_back(channel_json(ch, hidden.count(ch.id) > 0));
    }
    json roles = json::array();
    for (const auto& r : store::roles_of(c, a.server.id)) roles.push_back(role_json(r));
    json mine = json::array();
    for (auto id : store::member_role_ids(c, a.server.id, a.caller.user_id)) mine.push_back(id_to_string(id));
    // This read comes after the one in server_access, so the caller may have left in between. The
    // membership is then missing and verified_at becomes null.
    auto me = store::member(c, a.server.id, a.caller.user_id);
    json server = server_json(a.server);
    // The level follows from the boost count, with steps at 2, 7 and 14, tested from the highest
    // down: 1 boost gives level 0, 6 give 1, 7 give 2 and 14 give 3.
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
  })));
  return Response::json(200, detail);
}

// A partial update: only members present in the body become column changes, so a client may send
// just what it edited. All of them are checked before the write starts, so one bad member leaves
// the whole server as it was.
Expected<Response> update_server(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::MANAGE_SERVER)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  std::vector<store::ColumnValue> changes;
  if (body.contains("name")) {
    LW_TRY(name, checked_name(body, "name", 100, "Le nom du serveur"));
    changes.push_back({"name", name});
  }
  const std::pair<const char*, std::size_t> texts[] = {{"description", 1024}, {"icon", 2048}, {"banner", 2048},
                                                       {"welcome_message", 2000}};
  // Each entry's name serves both as the JSON member and as the column written, so an entry added
  // here must be a real column. The texts are stored as sent, without trimming, and a missing
  // value writes NULL to clear the column.
  for (auto [member, max] : texts) {
    if (!body.contains(member)) continue;
    LW_TRY(v, optional_string(body, member));
    if (v && !within(*v, max)) return too_long(member, max);
    changes.push_back({member, v ? store::SqlValue(*v) : store::SqlValue(nullptr)});
  }
  if (body.contains("is_public")) {
    if (!body["is_public"].is_boolean()) return ApiError(400, "Champ invalide : is_public");
    // Booleans are written to the database as the integers 0 and 1.
    changes.push_back({"is_public", static_cast<std::int64_t>(body["is_public"].get<bool>())});
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ServerRow> {
    LW_TRY(here, still_member(c, a));
    store::update_server(c, a.server.id, changes);
    // Read back in the same write, so that the answer shows the row as stored, including the
    // columns this request did not touch.
    auto row = store::server_by_id(c, a.server.id);
    if (!row) return ApiError(404, k_no_server);
    return *row;
  })));
  // The event names the server but none of the changed values; a client that wants them has to ask
  // again.
  publish_server(s, a.server.id, "SERVER_UPDATE");
  return Response::json(200, server_json(done));
}

Expected<Response> delete_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Ownership is compared directly, and no permission stands in for it: a member with every right
  // still gets a 403.
  if (a.server.owner_id != a.caller.user_id)
    return ApiError(403, "Seul le propriétaire peut supprimer le serveur");
  LW_TRY(members, stored(s.db.write_if([&](store::Conn& c) -> Expected<std::vector<std::int64_t>> {
    LW_TRY(here, still_member(c, a));
    std::vector<std::int64_t> ids;
    // The ids must be collected before the deletion, since the member list cannot be read once the
    // server is gone. They are the recipients of SERVER_DELETE below.
    for (const auto& m : store::members_of(c, a.server.id)) ids.push_back(m.user_id);
    store::delete_server(c, a.server.id);
    return ids;
  })));
  // Membership is gone now, so each former member is addressed directly.
  for (auto user : members)
    publish(s, {GwAudience::Kind::User, user}, "SERVER_DELETE", {{"server_id", id_to_string(a.server.id)}});
  return Response::json(200, {{"ok", true}});
}

Expected<Response> leave_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // The owner's departure would leave a server whose owner is not a member, and deletion, which
  // asks for both, would then be out of reach.
  if (a.server.owner_id == a.caller.user_id)
    return ApiError(400,
                           "Vous êtes le propriétaire de ce serveur : transférez-le ou supprimez-le avant de le quitter");
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, still_member(c, a));
    store::remove_member(c, a.server.id, a.caller.user_id);
    return Ok{};
  })));
  // The remaining members are told through the server. The caller no longer belongs to it and so
  // is addressed by user id in the next line.
  publish_server(s, a.server.id, "MEMBER_LEAVE", {{"user_id", id_to_string(a.caller.user_id)}});
  publish(s, {GwAudience::Kind::User, a.caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string(a.server.id)}});
  // Comes after the write, because who shares a server with the caller has just changed.
  // join_by_invite makes the same call for the opposite change.
  if (s.hub) s.hub->presence_changed(a.caller.user_id);
  return Response::json(200, {{"ok", true}});
}

Expected<Response> mark_server_read(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // One fresh id serves as the marker of all the channels, so they end up read to the same point.
  auto marker = next_id();
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, still_member(c, a));
    // Goes through all channels of the server, including those the caller has hidden.
    for (const auto& ch : store::channels_of(c, a.server.id)) store::mark_read(c, a.caller.user_id, ch.id, marker);
    return Ok{};
  })));
  return Response::json(200, {{"ok", true}});
}

// Open to any member, without a further right. The owner's id comes from the Access, so the rows
// need no second look at the server.
Expected<Response> list_members(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::members_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& m : rows) out.push_back(member_json(s, m, a.server.owner_id));
  return Response::json(200, out);
}

// Membership is enough here too, as get_server already shows the same roles to each member.
Expected<Response> list_roles(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::roles_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(role_json(r));
  return Response::json(200, out);
}

// --- categories

Expected<Response> list_categories(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::categories_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(category_json(r));
  return Response::json(200, out);
}

Expected<Response> create_category(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom de la catégorie"));
  std::optional<int> position;
  // Null counts as not given, and the category then goes to the end. A given position must be a
  // whole number from 0 to 10000, which also keeps the cast to int in range.
  if (body.contains("position") && !body["position"].is_null()) {
    auto n = json_int(body["position"]);
    if (!n || *n < 0 || *n > 10000) return ApiError(400, "Champ invalide : position");
    position = static_cast<int>(*n);
  }
  // The 0 is a placeholder: the position is settled inside the write, where the existing
  // categories can be counted.
  store::CategoryRow row{next_id(), a.server.id, name, 0};
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, still_member(c, a));
    if (store::categories_of(c, a.server.id).size() >= 200)
      return ApiError(400, "Ce serveur a atteint la limite de 200 catégories");
    // Positions start at 0, so the count is the next one at the end: with three categories at 0, 1
    // and 2 the new one gets 3. Because `row` is captured by reference, the event and the answer
    // below see the value too.
    row.position = position ? *position : static_cast<int>(store::categories_of(c, a.server.id).size());
    store::insert_category(c, row);
    return Ok{};
  })));
  publish_server(s, a.server.id, "CATEGORY_CREATE", {{"category", category_json(row)}});
  return Response::json(201, category_json(row));
}

Expected<Response> delete_category(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  // A malformed id is not refused here but carried into the write, where it gives the same 404 as
  // an unknown category. Past the write `id` is therefore known to hold a value, which the event
  // depends on.
  auto id = parse_id(p.param("categoryId"));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    auto cat = id ? store::category_by_id(c, *id) : std::nullopt;
    // Tests membership itself instead of calling still_member, so that all the failures share one
    // message about the category.
    if (!cat || cat->server_id != a.server.id || !store::is_member(c, a.server.id, a.caller.user_id))
      return ApiError(404, "Catégorie introuvable");
    store::delete_category(c, cat->id);
    return Ok{};
  })));
  publish_server(s, a.server.id, "CATEGORY_DELETE", {{"category_id", id_to_string(*id)}});
  return Response::json(200, {{"ok", true}});
}

// --- channels

// Reads the optional channel settings shared by creation and update into column writes.
Expected<Ok> channel_settings(const json& body, const std::string& type, std::vector<store::ColumnValue>& out,
                              std::optional<std::string>* password, bool* remove_password) {
  // Checks and collects, but writes nothing: the caller passes `out` to its own update. A member
  // that is absent adds no column, so the stored value stays. The voice password comes back in
  // plain text through `password` for the caller to hash. A null pointer means that the caller
  // does not take that member, and it is then ignored.
  if (body.contains("topic")) {
    LW_TRY(topic, optional_string(body, "topic"));
    // A topic that is null or blank clears the column to NULL, so the database holds no empty
    // topics from here.
    std::string t = topic ? trim(*topic) : std::string();
    if (!within(t, 1024)) return ApiError(400, "La description ne peut dépasser 1024 caractères");
    out.push_back({"topic", t.empty() ? store::SqlValue(nullptr) : store::SqlValue(t)});
  }
  // Both bounds are allowed values: a slowmode_delay of 21600 passes and 21601 is refused.
  // Left-out members succeed without adding anything. As in update_server, the name is also the
  // column written.
  auto int_member = [&](const char* name, std::int64_t lo, std::int64_t hi, bool nullable) -> Expected<Ok> {
    if (!body.contains(name)) return Ok{};
    const auto& v = body[name];
    // Must come before json_int, which has no result for null and would turn a wish to clear the
    // value into an error.
    if (v.is_null() && nullable) {
      out.push_back({name, nullptr});
      return Ok{};
    }
    auto n = json_int(v);
    if (!n || *n < lo || *n > hi) return ApiError(400, std::string("Champ invalide : ") + name);
    out.push_back({name, *n});
    return Ok{};
  };
  auto bool_member = [&](const char* name) -> Expected<Ok> {
    if (!body.contains(name)) return Ok{};
    if (!body[name].is_boolean()) return ApiError(400, std::string("Champ invalide : ") + name);
    out.push_back({name, static_cast<std::int64_t>(body[name].get<bool>())});
    return Ok{};
  };
  LW_TRY(slowmode, int_member("slowmode_delay", 0, 21600, false));
  // The only one of the three numbers that null can clear; a null slowmode_delay or bitrate is
  // refused.
  LW_TRY(limit, int_member("user_limit", 0, 99, true));
  LW_TRY(bitrate, int_member("bitrate", 8000, 384000, false));
  LW_TRY(nsfw, bool_member("is_nsfw"));
  LW_TRY(auto_create, bool_member("is_auto_create"));
  LW_TRY(require_tag, bool_member("require_tag"));
  if (body.contains("auto_create_name")) {
    LW_TRY(n, optional_string(body, "auto_create_name"));
    std::string t = n ? trim(*n) : std::string();
    if (!within(t, 100)) return too_long("auto_create_name", 100);
    out.push_back({"auto_create_name", t.empty() ? store::SqlValue(nullptr) : store::SqlValue(t)});
  }
  if (body.contains("default_sort")) {
    static const std::set<std::string> sorts = {"latest_activity", "creation_date", "most_replies", "most_reactions"};
    // The is_string test has to come first, since get<std::string> throws on any other JSON type.
    if (!body["default_sort"].is_string() || !sorts.count(body["default_sort"].get<std::string>()))
      return ApiError(400, "Champ invalide : default_sort");
    out.push_back({"default_sort", body["default_sort"].get<std::string>()});
  }
  if (password && body.contains("voice_password")) {
    LW_TRY(pw, optional_string(body, "voice_password"));
    // A null or blank password is ignored: it neither sets nor removes one, and removing takes
    // remove_voice_password. The text is kept trimmed, so " abc " is hashed as "abc". The type
    // test stands inside this branch, so a text channel's form may send the member empty without
    // an error.
    if (pw && !trim(*pw).empty()) {
      if (!voice_like(type)) return ApiError(400, "Seuls les canaux vocaux acceptent un mot de passe");
      if (!within(*pw, 128)) return ApiError(400, "Le mot de passe vocal ne peut dépasser 128 caractères");
      *password = trim(*pw);
    }
  }
  if (remove_password && body.contains("remove_voice_password")) {
    if (!body["remove_voice_password"].is_boolean()) return ApiError(400, "Champ invalide : remove_voice_password");
    *remove_password = body["remove_voice_password"].get<bool>();
  }
  return Ok{};
}

// libsodium makes a new random salt on each call, so the same password gives a different string
// every time and hashes cannot be compared as text. The string carries its salt and cost settings
// with it, so nothing else needs storing. The call fails mainly when the memory it asks for is not
// to be had.
std::optional<std::string> hash_voice_password(const std::string& pw) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  // The buffer has a fixed size and is filled with zeros after the text; building the string from
  // the pointer stops at the first zero and leaves the padding out.
  return std::string(out.data());
}

Expected<Response> create_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom du canal"));
  // Used when the body names no type. A type that is present but unknown, null included, is an
  // error and does not fall back to this.
  std::string type = "text";
  if (body.contains("type")) {
    if (!body["type"].is_string() || !valid_channel_type(body["type"].get<std::string>()))
      return ApiError(400, "Type de canal invalide");
    type = body["type"].get<std::string>();
  }
  // Only the form of the id is checked here. Whether the category exists and belongs to this
  // server is asked inside the write, where the answer still holds when the row goes in.
  std::optional<std::int64_t> category;
  if (body.contains("category_id") && !body["category_id"].is_null()) {
    category = json_id(body["category_id"]);
    if (!category) return ApiError(400, "Champ invalide : category_id");
  }
  std::optional<int> position;
  if (body.contains("position") && !body["position"].is_null()) {
    auto n = json_int(body["position"]);
    if (!n || *n < 0 || *n > 10000) return ApiError(400, "Champ invalide : position");
    position = static_cast<int>(*n);
  }
  std::vector<store::ColumnValue> settings;
  std::optional<std::string> password;
  // The null pointer makes remove_voice_password ignored: a new channel has no password to remove.
  LW_TRY(checked, channel_settings(body, type, settings, &password, nullptr));
  std::optional<std::string> password_hash;
  if (password) {
    // Hashing is slow and memory-hungry by design, so it is done before the write begins and does
    // not hold up the database.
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
  LW_TRY(fresh, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ChannelRow> {
    LW_TRY(here, still_member(c, a));
    if (category) {
      auto cat = store::category_by_id(c, *category);
      if (!cat || cat->server_id != a.server.id) return ApiError(400, "Catégorie introuvable");
    }
    // Keeps a server at 500 channels at most, which is also the longest list reorder_channels
    // takes, so a full server can still be reordered in one request.
    if (store::channels_of(c, a.server.id).size() >= 500)
      return ApiError(400, "Ce serveur a atteint la limite de 500 canaux");
    // Without a given position the channel goes to the place next_channel_position finds for its
    // category. Asked inside the write, so it takes account of the channels there at that moment.
    row.position = position ? *position : store::next_channel_position(c, a.server.id, category);
    store::insert_channel(c, row);
    // The row is inserted with the defaults of ChannelRow, and the settings from the body then
    // overwrite their columns. The insert must come first, as an update needs a row to change.
    store::update_channel(c, row.id, settings);
    if (password_hash) store::update_channel(c, row.id, {{"voice_password_hash", *password_hash}});
    // Read back inside the transaction: once committed, nothing may fail the answer.
    auto created = store::channel_by_id(c, row.id);
    if (!created) throw store::DbError("new channel vanished");
    return *created;
  })));
  // Nobody can have hidden a channel that was just made, so false is right for the answer and for
  // all members who get the event.
  auto out = channel_json(fresh, false);
  publish_server(s, a.server.id, "CHANNEL_CREATE", {{"channel", out}});
  return Response::json(201, out);
}

Expected<Response> update_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  // Comes before the rights check, so a member who cannot see the channel gets a 404 and not a 403
  // that would confirm it.
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  std::vector<store::ColumnValue> changes;
  // A null name is treated as not given, like a blank one. A longer text still goes through
  // checked_name for its length.
  if (body.contains("name") && !body["name"].is_null()) {
    LW_TRY(raw, required_string(body, "name"));
    // An empty name keeps the old one.
    if (!trim(raw).empty()) {
      LW_TRY(name, checked_name(body, "name", 100, "Le nom du canal"));
      changes.push_back({"name", name});
    }
  }
  std::optional<std::string> password;
  bool remove_password = false;
  // Uses the stored type, as an update cannot change it; it decides whether a voice password is
  // accepted.
  LW_TRY(checked, channel_settings(body, ch.type, changes, &password, &remove_password));
  // Removal wins when both are sent: the new password is then neither hashed nor stored, and the
  // channel ends up without one.
  if (remove_password) {
    changes.push_back({"voice_password_hash", nullptr});
  } else if (password) {
    auto h = hash_voice_password(*password);
    if (!h) return Response::internal("voice password hashing failed");
    changes.push_back({"voice_password_hash", *h});
  }
  LW_TRY(fresh, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ChannelRow> {
    // The channel was read before a password may have been hashed, which takes a while, so it can
    // have been deleted meanwhile. Checked again here, that gives a 404.
    LW_TRY(here, channel_still_there(c, a, ch.id));
    store::update_channel(c, ch.id, changes);
    auto row = store::channel_by_id(c, ch.id);
    if (!row) return ApiError(404, k_no_channel);
    return *row;
  })));
  auto out = channel_json(fresh, false);
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel", out}});
  return Response::json(200, out);
}

Expected<Response> delete_channel(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    // Two deletions of the same channel may both pass the checks above; the later one finds no
    // channel here, answers 404 and sends no second event.
    LW_TRY(here, channel_still_there(c, a, ch.id));
    store::delete_channel(c, ch.id);
    return Ok{};
  })));
  publish_server(s, a.server.id, "CHANNEL_DELETE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

// The place in the sent list becomes the position: the first id gets 0, the next 1, and so on.
// Channels that are not in the list keep the position they had.
Expected<Response> reorder_channels(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  auto it = body.find("channel_ids");
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > 500)
    return ApiError(400, "Champ invalide : channel_ids");
  std::vector<std::int64_t> ids;
  for (const auto& v : *it) {
    auto id = json_id(v);
    if (!id) return ApiError(400, "Champ invalide : channel_ids");
    // A channel named twice would be given two positions, of which the later would stay. The plain
    // search through the list is cheap enough, as it holds 500 ids at most.
    if (std::find(ids.begin(), ids.end(), *id) != ids.end()) return ApiError(400, "Canal en double dans channel_ids");
    ids.push_back(*id);
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    // All ids are checked in a loop of their own before the first position is written, so an
    // unknown or foreign channel late in the list stops the request before anything has changed.
    for (auto id : ids) {
      LW_TRY(here, channel_still_there(c, a, id));
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
      store::update_channel(c, ids[i], {{"position", static_cast<std::int64_t>(i)}});
    return Ok{};
  })));
  // The event does not carry the new order; clients have to fetch it.
  publish_server(s, a.server.id, "CHANNELS_REORDER");
  return Response::json(200, {{"ok", true}});
}

Expected<Response> move_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  // The member has to be there because null has a meaning of its own, taking the channel out of
  // its category. A forgotten member must not be read as that.
  if (!body.contains("category_id")) return ApiError(400, "Champ manquant : category_id");
  std::optional<std::int64_t> category;
  if (!body["category_id"].is_null()) {
    category = json_id(body["category_id"]);
    if (!category) return ApiError(400, "Champ invalide : category_id");
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, channel_still_there(c, a, ch.id));
    if (category) {
      auto cat = store::category_by_id(c, *category);
      if (!cat || cat->server_id != a.server.id) return ApiError(404, "Catégorie introuvable");
    }
    // Category and position are set in one update. The old position meant something among the old
    // neighbours only, so the channel gets the next one of the category it moves to, or of the
    // channels without a category.
    store::update_channel(c, ch.id, {{"category_id", category ? store::SqlValue(*category) : store::SqlValue(nullptr)},
                                     {"position", static_cast<std::int64_t>(store::next_channel_position(c, a.server.id, category))}});
    return Ok{};
  })));
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

Expected<Response> toggle_archive(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  // The request names no wanted state: the value read by server_channel is flipped, and the answer
  // and the event tell which state came out.
  bool archived = !ch.archived;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, channel_still_there(c, a, ch.id));
    store::update_channel(c, ch.id, {{"archived", static_cast<std::int64_t>(archived)}});
    return Ok{};
  })));
  publish_server(s, a.server.id, "CHANNEL_ARCHIVE_UPDATE", {{"channel_id", id_to_string(ch.id)}, {"archived", archived}});
  return Response::json(200, {{"archived", archived}});
}

// Behind both POST and DELETE of /channels/{id}/hide, which differ only in `hidden`. Being able to
// see the channel is enough, without MANAGE_CHANNELS, because the row written concerns the caller
// alone.
Expected<Response> set_hidden(Services& s, const Args& p, bool hidden) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, channel_still_there(c, a, ch.id));
    store::set_channel_hidden(c, a.caller.user_id, ch.id, hidden);
    return Ok{};
  })));
  // Hiding is personal: only the caller's other tabs hear of it.
  publish(s, {GwAudience::Kind::User, a.caller.user_id}, "CHANNEL_UPDATE",
          {{"server_id", id_to_string(a.server.id)}, {"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"hidden", hidden}});
}

// Whoever can see the channel may read its tags; changing them takes MANAGE_CHANNELS.
Expected<Response> list_tags(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  LW_TRY(tags, stored(s.db.read([&](store::Conn& c) { return store::channel_tags(c, pair.second.id); })));
  return Response::json(200, tags);
}

Expected<Response> add_tag(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 20, "Le tag"));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    LW_TRY(here, channel_still_there(c, a, ch.id));
    // Checked in the same write as the insert: with 49 tags one more is accepted, with 50 it is
    // refused.
    if (store::channel_tags(c, ch.id).size() >= 50) return ApiError(400, "Ce forum a atteint la limite de 50 tags");
    store::add_channel_tag(c, ch.id, name);
    return Ok{};
  })));
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(201, {{"name", name}});
}

Expected<Response> remove_tag(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(store::perm::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  // A tag is free text and may hold spaces or slashes, so it comes percent-encoded in the path:
  // "a%20b" stands for the tag "a b". A broken escape is a 400, unlike a tag that is merely
  // unknown.
  auto tag = percent_decode(p.param("tag"));
  if (!tag) return ApiError(400, "Tag invalide");
  LW_TRY(removed, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
    // A vanished channel, a lost membership and an unknown tag share one answer. The order
    // matters: the tag is not removed unless the channel check has passed.
    if (!channel_still_there(c, a, ch.id) || !store::remove_channel_tag(c, ch.id, *tag)) return ApiError(404, "Tag introuvable");
    return Ok{};
  })));
  publish_server(s, a.server.id, "CHANNEL_UPDATE", {{"channel_id", id_to_string(ch.id)}});
  return Response::json(200, {{"ok", true}});
}

// --- invitations

std::string invite_code() {
  // Leaves out l, o, I, O, 0 and 1, which are easily mixed up when a code is read aloud or copied
  // by hand. That leaves 56 characters, and ten of them make about 3 × 10^17 codes.
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  // sizeof counts the closing zero of the literal, hence the minus 1: the index runs from 0 to 55.
  // randombytes_uniform draws from libsodium's secure generator and favours no index, as a plain
  // modulo would.
  for (int i = 0; i < 10; ++i) code.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return code;
}

std::string invite_url(const Services& s, const std::string& code) {
  // The configured origin is joined as it stands, so it should not end in a slash.
  return s.config.public_origin + "/invite/" + code;
}

Expected<Response> create_invite(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(store::perm::CREATE_INVITE)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  // Defaults for members left out: seven days, which is 604800 seconds, and 0 uses, which means no
  // limit.
  std::int64_t max_age = 7 * 24 * 3600, max_uses = 0;
  if (body.contains("max_age")) {
    auto n = json_int(body["max_age"]);
    // Zero is allowed and means that the invitation does not expire. The upper bound is 365 days,
    // 31536000 seconds, so the later multiplication by 1000 stays far from overflowing.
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
  // max_age is in seconds while the clock counts milliseconds: the default of 604800 adds
  // 604800000. For 0 the field stays empty, which invite_usable takes as no expiry.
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

// Serves the preview; a join is decided by take_invite_use instead. An invitation has expired at
// the very millisecond of expires_at, not just after it. With max_uses 1 it is usable at 0 uses
// and no longer at 1, while max_uses 0 ignores the count.
bool invite_usable(const store::InviteRow& inv, std::int64_t now) {
  if (inv.expires_at && *inv.expires_at <= now) return false;
  return inv.max_uses == 0 || inv.uses < inv.max_uses;
}

// Answers without sign-in: the invitation page is reachable signed out.
Expected<Response> preview_invite(const Request&, Services& s, const Args& p) {
  // Does not ask for p.caller(), as there may be none. An overlong code is turned away before the
  // database is asked.
  const auto& code = p.param("code");
  if (code.empty() || code.size() > 64) return ApiError(404, "Invitation invalide ou expirée");
  LW_TRY(found, stored(s.db.read([&](store::Conn& c) -> std::optional<json> {
    auto inv = store::invite_by_code(c, code);
    // An unknown, an expired and a used-up code all end in the same 404. Looking at an invitation
    // does not count as a use.
    if (!inv || !invite_usable(*inv, s.clock.now_ms())) return std::nullopt;
    auto server = store::server_by_id(c, inv->server_id);
    if (!server) return std::nullopt;
    // Picks a few members by hand instead of using server_json, because whoever holds the code may
    // be an outsider: they see the name, icon and size of the server, not its settings.
    return json{{"code", inv->code},
                {"server", {{"id", id_to_string(server->id)},
                            {"name", server->name},
                            {"icon", opt(server->icon)},
                            {"member_count", store::member_count(c, server->id)}}}};
  })));
  if (!found) return ApiError(404, "Invitation invalide ou expirée");
  return Response::json(200, *found);
}

Expected<Response> join_by_invite(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  const auto& code = p.param("code");
  const ApiError invalid(404, "Invitation invalide ou expirée");
  // Filled inside the write through the reference capture, since the write's own result is only
  // whether the caller was a member. It is set on both paths that succeed.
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
    // Must come before add_member: a false result refuses the join, and nobody becomes a member
    // without a use being taken.
    if (!store::take_invite_use(c, code, s.clock.now_ms())) return invalid;
    store::add_member(c, server.id, caller.user_id, s.clock.now_ms());
    return false;
  })));
  // Someone who was already a member changed nothing, so no event is sent for them, but they get
  // the same 200 with the server's id to go to.
  if (!already) {
    publish_server(s, server.id, "MEMBER_JOIN", {{"user_id", id_to_string(caller.user_id)}});
    publish(s, {GwAudience::Kind::User, caller.user_id}, "SERVER_UPDATE", {{"server_id", id_to_string(server.id)}});
    if (s.hub) s.hub->presence_changed(caller.user_id);
  }
  return Response::json(200, {{"id", id_to_string(server.id)}, {"name", server.name}, {"already_member", already}});
}

// --- templates

Expected<Response> list_templates(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  // Both lists come from one read, so they show the same state of the templates.
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
    return std::pair(store::public_templates(c), store::templates_of(c, caller.user_id));
  })));
  auto to_json = [](const store::TemplateRow& t) {
    // The template is stored as text. With exceptions switched off, text that does not parse gives
    // a discarded value, which is sent as an empty object below, so one damaged template does not
    // spoil the whole list.
    json data = json::parse(t.template_data, nullptr, false);
    return json{{"id", id_to_string(t.id)},
                {"name", t.name},
                {"description", opt(t.description)},
                {"usage_count", t.usage_count},
                {"created_at", iso8601(t.created_at)},
                {"template_data", data.is_discarded() ? json::object() : data}};
  };
  json pub = json::array(), mine = json::array();
  for (const auto& t : rows.first) pub.push_back(to_json(t));
  for (const auto& t : rows.second) mine.push_back(to_json(t));
  return Response::json(200, {{"public", pub}, {"mine", mine}});
}

// --- the user's own presence

Expected<Response> patch_me(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  LW_TRY(new_name, username_member(body));
  // Checked before the write, so a request with a good name and a bad status does not rename the
  // user first.
  if (body.contains("status")) {
    static const std::set<std::string> statuses = {"online", "idle", "dnd", "invisible"};
    if (!body["status"].is_string() || !statuses.count(body["status"].get<std::string>()))
      return ApiError(400, "Statut invalide");
  }
  LW_TRY(user, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::UserRow> {
    // The name goes in as typed together with its case-folded form. A false result is answered
    // with 409 as a name already taken, and the status is then not touched.
    if (new_name && !store::set_username(c, caller.user_id, *new_name, fold_case(*new_name)))
      return ApiError(409, "Ce nom d'utilisateur est déjà pris");
    if (body.contains("status")) store::set_user_status(c, caller.user_id, body["status"].get<std::string>());
    auto row = store::user_by_id(c, caller.user_id);
    // The session was good when the request came in, but the account can be gone by now; the
    // answer is then the one for being signed out.
    if (!row) return ApiError(401, "Non authentifié");
    return *row;
  })));
  // Told after the write, and only when a status was sent: a new name alone does not go through
  // here.
  if (body.contains("status") && s.hub) s.hub->presence_changed(caller.user_id);
  return Response::json(200, user_json(user, api::Audience::Self));
}

Expected<Response> patch_custom_status(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  LW_TRY(text, optional_string(body, "custom_status"));
  LW_TRY(emoji, optional_string(body, "custom_status_emoji"));
  // Turns blank text into no value, so an emptied input field clears the status instead of storing
  // spaces. Both results go to set_custom_status together, so a blank one is not skipped in favour
  // of the old value.
  auto clean = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    auto t = trim(*v);
    return t.empty() ? std::nullopt : std::optional(t);
  };
  auto status = clean(text), icon = clean(emoji);
  if (status && !within(*status, 128)) return ApiError(400, "Le statut ne peut dépasser 128 caractères");
  // Two characters, as the picker allows: a skin tone or a flag is two code points.
  if (icon && !within(*icon, 2)) return ApiError(400, "L'emoji du statut ne peut dépasser 2 caractères");
  // A plain write is enough, as the block has no refusal of its own; a missing user shows in the
  // empty result and is answered below.
  LW_TRY(user, stored(s.db.write([&](store::Conn& c) {
    store::set_custom_status(c, caller.user_id, status, icon);
    return store::user_by_id(c, caller.user_id);
  })));
  if (!user) return ApiError(401, "Non authentifié");
  json event = {{"user_id", id_to_string(caller.user_id)},
                {"custom_status", opt(status)},
                {"custom_status_emoji", opt(icon)}};
  if (s.hub) {
    // Uses what others may see, not the saved status, so that changing the text does not betray a
    // user who is invisible.
    event["status"] = s.hub->visible_status(caller.user_id);
    s.hub->publish_presence(caller.user_id, event);
  }
  return Response::json(200, user_json(*user, api::Audience::Self));
}

Expected<Response> boost_server(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(out, stored(s.db.write_if([&](store::Conn& c) -> Expected<std::pair<int, std::string>> {
    LW_TRY(here, still_member(c, a));
    // The new total comes out of the write itself, so the answer need not rely on the older count
    // in `a`.
    int count = store::add_boost(c, a.server.id);
    auto user = store::user_by_id(c, a.caller.user_id);
    return std::pair(count, user ? user->username : std::string());
  })));
  // SERVER_BOOST names the member who boosted, for clients to announce. The SERVER_UPDATE after it
  // is the general sign that the server's data, its boost count included, has changed.
  publish_server(s, a.server.id, "SERVER_BOOST", {{"username", out.second}});
  publish_server(s, a.server.id, "SERVER_UPDATE");
  return Response::json(200, {{"boost_count", out.first}});
}

Expected<Response> patch_focus_mode(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  // `enabled` is the name to use, and wins; `focus_mode` is still read for older clients.
  std::optional<bool> on;
  // The order of the list makes the later name win: {"focus_mode": true, "enabled": false} ends as
  // false. Both are checked, so a focus_mode of the wrong type is refused even beside a good
  // `enabled`.
  for (const char* name : {"focus_mode", "enabled"}) {
    auto it = body.find(name);
    if (it == body.end()) continue;
    if (!it->is_boolean()) return ApiError(400, std::string("Champ invalide : ") + name);
    on = it->get<bool>();
  }
  if (!on) return ApiError(400, "Champ manquant : enabled");
  LW_TRY(user, stored(s.db.write([&](store::Conn& c) {
    store::set_focus_mode(c, caller.user_id, *on);
    return store::user_by_id(c, caller.user_id);
  })));
  if (!user) return ApiError(401, "Non authentifié");
  return Response::json(200, user_json(*user, api::Audience::Self));
}

// --- notification settings, read markers

Expected<store::NotificationSetting> notification_body(const json& body) {
  // Both level and muted are required, so a setting is always replaced as a whole and never half
  // from the old one.
  static const std::set<std::string> levels = {"inherit", "all", "mentions", "nothing"};
  auto level = body.find("level");
  if (level == body.end() || !level->is_string() || !levels.count(level->get<std::string>()))
    return ApiError(400, "Champ invalide : level (inherit, all, mentions ou nothing)");
  auto muted = body.find("muted");
  if (muted == body.end() || !muted->is_boolean()) return ApiError(400, "Champ invalide : muted");
  // The 0 stands in for the target: both callers set target_id to the channel or server they have
  // checked before they store the setting.
  return store::NotificationSetting{0, level->get<std::string>(), muted->get<bool>()};
}

// The row holds just a target_id, so the caller says through `key` whether that is a channel_id or
// a server_id.
json notification_json(const char* key, const store::NotificationSetting& n) {
  return {{key, id_to_string(n.target_id)}, {"level", n.level}, {"muted", n.muted}};
}

// The rows are looked up by the caller's own id, so no channel or server needs checking.
Expected<Response> list_channel_notifications(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::channel_notifications(c, caller.user_id); })));
  json out = json::array();
  for (const auto& n : rows) out.push_back(notification_json("channel_id", n));
  return Response::json(200, out);
}

Expected<Response> set_channel_notifications(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  LW_TRY(body, parse_object(req));
  LW_TRY(setting, notification_body(body));
  // Takes the id from the channel that was found, not from the text in the path.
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
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::server_notifications(c, caller.user_id); })));
  json out = json::array();
  for (const auto& n : rows) out.push_back(notification_json("server_id", n));
  return Response::json(200, out);
}

Expected<Response> set_server_notifications(const Request& req, Services& s, const Args& p) {
  // The server is named in the body here and not in the path, so the body has to be read before
  // access can be checked.
  LW_TRY(body, parse_object(req));
  auto sid = body.find("server_id");
  std::string id_text;
  // A number is turned back into text so that server_access does the parsing and the checks for
  // both forms.
  if (sid != body.end() && sid->is_string()) id_text = sid->get<std::string>();
  else if (sid != body.end() && sid->is_number_integer()) id_text = std::to_string(sid->get<std::int64_t>());
  else return ApiError(400, "Champ invalide : server_id");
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

Expected<Response> mark_channel_read(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  auto marker = next_id();
  // Seeing the channel is enough to mark it read; the marker belongs to the caller and no event is
  // sent.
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
  // Needs no separate membership check, because the servers are listed inside the same write that
  // sets the markers. One id serves for all channels of all servers, as in mark_server_read.
  LW_TRY(done, stored(s.db.write([&](store::Conn& c) {
    for (const auto& server : store::servers_of_user(c, caller.user_id))
      for (const auto& ch : store::channels_of(c, server.id)) store::mark_read(c, caller.user_id, ch.id, marker);
    return true;
  })));
  return Response::json(200, {{"ok", true}});
}

// Unread counts and mentions are of stored messages, past the reader's marker. The server
// stores no channel message yet, so both lists are empty for everyone; the read markers above
// are already kept for when they are.
Expected<Response> list_unread(const Request&, Services&, const Args&) {
  return Response::json(200, json::array());
}

}  // namespace

void add_community_routes(Router& r) {
  r.add({"GET", "/servers", list_servers});
  r.add({"POST", "/servers", create_server});
  r.add({"POST", "/servers/join/{code}", join_by_invite});
  r.add({"GET", "/servers/{id}", get_server});
  r.add({"PATCH", "/servers/{id}", update_server});
  r.add({"DELETE", "/servers/{id}", delete_server});
  r.add({"POST", "/servers/{id}/leave", leave_server});
  r.add({"POST", "/servers/{id}/read", mark_server_read});
  r.add({"POST", "/servers/{id}/boost", boost_server});
  r.add({"GET", "/servers/{id}/members", list_members});
  r.add({"GET", "/servers/{id}/roles", list_roles});
  r.add({"GET", "/servers/{id}/categories", list_categories});
  r.add({"POST", "/servers/{id}/categories", create_category});
  r.add({"DELETE", "/servers/{id}/categories/{categoryId}", delete_category});
  // Hashing a voice password takes a while.
  r.add({"POST", "/servers/{id}/channels", create_channel, Session::Required, Work::Heavy});
  // The path also fits the pattern of the next route, with "reorder" as the channelId and the same
  // method, so the fixed path is registered ahead of it.
  r.add({"PATCH", "/servers/{id}/channels/reorder", reorder_channels});
  r.add({"PATCH", "/servers/{id}/channels/{channelId}", update_channel, Session::Required, Work::Heavy});
  r.add({"DELETE", "/servers/{id}/channels/{channelId}", delete_channel});
  r.add({"PATCH", "/servers/{id}/channels/{channelId}/archive", toggle_archive});
  r.add({"PATCH", "/channels/{id}/move", move_channel});
  // Both lambdas only fix the flag; set_hidden does the work, so hiding and showing follow the
  // same checks.
  r.add({"POST", "/channels/{id}/hide", [](const Request&, Services& s, const Args& p) { return set_hidden(s, p, true); }});
  r.add({"DELETE", "/channels/{id}/hide", [](const Request&, Services& s, const Args& p) { return set_hidden(s, p, false); }});
  r.add({"GET", "/channels/{id}/tags", list_tags});
  r.add({"POST", "/channels/{id}/tags", add_tag});
  r.add({"DELETE", "/channels/{id}/tags/{tag}", remove_tag});
  r.add({"POST", "/servers/{id}/invites", create_invite});
  // The invitation page is reachable signed out.
  r.add({"GET", "/invites/{code}", preview_invite, Session::Optional});
  r.add({"GET", "/templates", list_templates});
  r.add({"PATCH", "/users/me", patch_me});
  r.add({"PATCH", "/user/status", patch_custom_status});
  r.add({"PATCH", "/user/focus-mode", patch_focus_mode});
  r.add({"GET", "/user/channel-notif", list_channel_notifications});
  r.add({"POST", "/user/channel-notif/{id}", set_channel_notifications});
  r.add({"GET", "/user/notification-overrides", list_server_notifications});
  r.add({"POST", "/user/notification-overrides", set_server_notifications});
  r.add({"POST", "/channels/{id}/read", mark_channel_read});
  r.add({"POST", "/unread/mark-all", mark_all_read});
  r.add({"GET", "/unread", list_unread});
  // Shares list_unread, as mentions are an empty list for the same reason; the two part ways once
  // messages are stored.
  r.add({"GET", "/user/mentions", list_unread});
}

}  // namespace lw::api
