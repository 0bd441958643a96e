// Channels of a server: creation, settings, order, categories, archiving, hiding and forum tags.
// GCC 12 takes the moves of a column value (a variant holding a string) for reads of uninitialised
// memory once they are inlined here: a known false positive.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <set>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/channels/events.h"
#include "features/channels/json.h"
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

bool valid_channel_type(const std::string& t) {
  static const std::set<std::string> types = {"text", "announcement", "forum", "voice", "video", "stage"};
  return types.count(t) > 0;
}

// Decides which channel types may carry a voice password; channel_settings asks it only when a
// non-blank password arrives.
bool voice_like(const std::string& t) { return t == "voice" || t == "video" || t == "stage"; }

// Reads the optional channel settings shared by creation and update into column writes.
Expected<Ok> channel_settings(const json& body, const std::string& type, std::vector<store::ColumnValue>& out,
                              std::optional<std::string>* password, bool* remove_password) {
  // An absent member adds nothing to out, so an update leaves that column alone. A topic without a
  // value, or blank after trimming, is stored as NULL: sending "  " clears it.
  if (body.contains("topic")) {
    LW_TRY(topic, optional_string(body, "topic"));
    std::string t = topic ? trim(*topic) : std::string();
    if (!within(t, 1024)) return ApiError(400, "La description ne peut dépasser 1024 caractères");
    out.push_back({"topic", t.empty() ? store::SqlValue(nullptr) : store::SqlValue(t)});
  }
  // Queues one integer column. Bounds are inclusive, and null is accepted as a value only when
  // nullable is set: a null user_limit clears the column, while a null slowmode_delay goes on to
  // json_int and the range test. name serves as both the JSON member and the column, so the two
  // must stay the same.
  auto int_member = [&](const char* name, std::int64_t lo, std::int64_t hi, bool nullable) -> Expected<Ok> {
    if (!body.contains(name)) return Ok{};
    const auto& v = body[name];
    if (v.is_null() && nullable) {
      out.push_back({name, nullptr});
      return Ok{};
    }
    auto n = json_int(v);
    if (!n || *n < lo || *n > hi) return ApiError(400, std::string("Champ invalide : ") + name);
    out.push_back({name, *n});
    return Ok{};
  };
  // Accepts only real JSON booleans, not 0 or 1, and stores them as the integers 0 and 1.
  auto bool_member = [&](const char* name) -> Expected<Ok> {
    if (!body.contains(name)) return Ok{};
    if (!body[name].is_boolean()) return ApiError(400, std::string("Champ invalide : ") + name);
    out.push_back({name, static_cast<std::int64_t>(body[name].get<bool>())});
    return Ok{};
  };
  // Each LW_TRY leaves the function at the first invalid member. What is already in out stays
  // there, so callers must drop the list on error, as both do.
  LW_TRY(slowmode, int_member("slowmode_delay", 0, 21600, false));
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
  // Null is refused here because it is not a string: default_sort can be changed but not cleared.
  if (body.contains("default_sort")) {
    static const std::set<std::string> sorts = {"latest_activity", "creation_date", "most_replies",
                                                "most_reactions"};
    if (!body["default_sort"].is_string() || !sorts.count(body["default_sort"].get<std::string>()))
      return ApiError(400, "Champ invalide : default_sort");
    out.push_back({"default_sort", body["default_sort"].get<std::string>()});
  }
  // The password goes back in clear through *password, and hashing is left to the caller. A blank
  // one is ignored, whatever the channel type, and does not remove the current password. The
  // length test sees the untrimmed text, so surrounding spaces count towards the 128.
  if (password && body.contains("voice_password")) {
    LW_TRY(pw, optional_string(body, "voice_password"));
    if (pw && !trim(*pw).empty()) {
      if (!voice_like(type)) return ApiError(400, "Seuls les canaux vocaux acceptent un mot de passe");
      if (!within(*pw, 128)) return ApiError(400, "Le mot de passe vocal ne peut dépasser 128 caractères");
      *password = trim(*pw);
    }
  }
  // Creation passes a null pointer, so there the member is ignored without being checked.
  if (remove_password && body.contains("remove_voice_password")) {
    if (!body["remove_voice_password"].is_boolean())
      return ApiError(400, "Champ invalide : remove_voice_password");
    *remove_password = body["remove_voice_password"].get<bool>();
  }
  return Ok{};
}

// libsodium writes a NUL-terminated string that holds the salt and cost settings along with the
// hash, so no separate salt has to be stored. Failure usually means that the memory could not be
// allocated; both callers then answer with an internal error.
std::optional<std::string> hash_voice_password(const std::string& pw) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out.data());
}

// Validates the request and hashes the password first, then checks what other requests can change
// (membership, category, channel count) inside the transaction that inserts. The slow hash thus
// does not hold the transaction open.
Expected<Response> create_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom du canal"));
  // A missing type means a text channel, but an explicit null is rejected because it is not a
  // string.
  std::string type = "text";
  if (body.contains("type")) {
    if (!body["type"].is_string() || !valid_channel_type(body["type"].get<std::string>()))
      return ApiError(400, "Type de canal invalide");
    type = body["type"].get<std::string>();
  }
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
  LW_TRY(checked, channel_settings(body, type, settings, &password, nullptr));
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
  LW_TRY(fresh, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ChannelRow> {
           LW_TRY(here, still_member(c, a));
           // The category must belong to this same server; otherwise an id from elsewhere would
           // tie the channel to a foreign category.
           if (category) {
             auto cat = store::category_by_id(c, *category);
             if (!cat || cat->server_id != a.server.id) return ApiError(400, "Catégorie introuvable");
           }
           if (store::channels_of(c, a.server.id).size() >= 500)
             return ApiError(400, "Ce serveur a atteint la limite de 500 canaux");
           // Without a requested position, the store supplies the next one for the chosen
           // category. It depends on the rows already there, so it is asked for in the
           // transaction.
           row.position = position ? *position : store::next_channel_position(c, a.server.id, category);
           // The insert must come first: the two updates address the row by its id to fill in the
           // settings and the hash.
           store::insert_channel(c, row);
           store::update_channel(c, row.id, settings);
           if (password_hash) store::update_channel(c, row.id, {{"voice_password_hash", *password_hash}});
           // Read back inside the transaction: once committed, nothing may fail the answer.
           auto created = store::channel_by_id(c, row.id);
           if (!created) throw store::DbError("new channel vanished");
           return *created;
         })));
  // The same object serves the event and the answer; hidden is false since the caller cannot have
  // hidden a channel that did not exist.
  auto out = channel_json(fresh, false);
  channel_events::created(s, a.server.id, fresh.id, out);
  return Response::json(201, out);
}

// Only recognised members present in the body become column writes. type is not one of them: the
// stored ch.type decides whether a voice password is accepted.
Expected<Response> update_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  std::vector<store::ColumnValue> changes;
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
  LW_TRY(checked, channel_settings(body, ch.type, changes, &password, &remove_password));
  // Removal wins when both fields are sent: with remove_voice_password true and voice_password
  // "x", the hash is cleared and "x" is not hashed.
  if (remove_password) {
    changes.push_back({"voice_password_hash", nullptr});
  } else if (password) {
    auto h = hash_voice_password(*password);
    if (!h) return Response::internal("voice password hashing failed");
    changes.push_back({"voice_password_hash", *h});
  }
  // The channel was loaded before the transaction, so its presence is checked again before the
  // write. The row is then read back so that the event and the answer show what is stored.
  LW_TRY(fresh, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::ChannelRow> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::update_channel(c, ch.id, changes);
           auto row = store::channel_by_id(c, ch.id);
           if (!row) return ApiError(404, k_no_channel);
           return *row;
         })));
  auto out = channel_json(fresh, false);
  channel_events::updated(s, a.server.id, fresh.id, out);
  return Response::json(200, out);
}

Expected<Response> delete_channel(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::delete_channel(c, ch.id);
           return Ok{};
         })));
  channel_events::deleted(s, a.server.id, ch.id);
  return Response::json(200, {{"ok", true}});
}

// Gives each listed channel its index as position: [30, 10, 20] sets 30 to 0, 10 to 1 and 20 to 2.
// Channels left out of the list keep their position.
Expected<Response> reorder_channels(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  auto it = body.find("channel_ids");
  // The upper bound equals the channel limit in create_channel, so a full server can still be
  // reordered in one request.
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > 500)
    return ApiError(400, "Champ invalide : channel_ids");
  std::vector<std::int64_t> ids;
  for (const auto& v : *it) {
    auto id = json_id(v);
    if (!id) return ApiError(400, "Champ invalide : channel_ids");
    // A repeated id would be written twice and its last index would win, leaving a gap at the
    // first.
    if (std::find(ids.begin(), ids.end(), *id) != ids.end())
      return ApiError(400, "Canal en double dans channel_ids");
    ids.push_back(*id);
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // The ids are all checked before the first position is written, so one foreign or
           // deleted channel stops the whole reorder.
           for (auto id : ids) {
             LW_TRY(here, channel_still_there(c, a, id));
           }
           for (std::size_t i = 0; i < ids.size(); ++i)
             store::update_channel(c, ids[i], {{"position", static_cast<std::int64_t>(i)}});
           return Ok{};
         })));
  channel_events::reordered(s, a.server.id);
  return Response::json(200, {{"ok", true}});
}

// Unlike in creation, category_id must be present here: null moves the channel out of its
// category, while leaving the member out is a 400.
Expected<Response> move_channel(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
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
           // Category and position change in one update. next_channel_position is evaluated before
           // the update runs, so it sees the channel still in its old category.
           store::update_channel(
               c, ch.id,
               {{"category_id", category ? store::SqlValue(*category) : store::SqlValue(nullptr)},
                {"position",
                 static_cast<std::int64_t>(store::next_channel_position(c, a.server.id, category))}});
           return Ok{};
         })));
  channel_events::changed(s, a.server.id, ch.id);
  return Response::json(200, {{"ok", true}});
}

// Reads no body: a successful call flips the flag, so sending the same request again restores the
// first state. The answer tells the client which state was written.
Expected<Response> toggle_archive(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(ch, server_channel(s, a, p.param("channelId")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  bool archived = !ch.archived;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::update_channel(c, ch.id, {{"archived", static_cast<std::int64_t>(archived)}});
           return Ok{};
         })));
  channel_events::archive_changed(s, a.server.id, ch.id, archived);
  return Response::json(200, {{"archived", archived}});
}

// Backs both hide routes. MANAGE_CHANNELS is not required because just the caller's own setting
// changes. The wanted state is passed in rather than flipped, so a repeated request asks for the
// same result.
Expected<Response> set_hidden(Services& s, const Args& p, bool hidden) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           store::set_channel_hidden(c, a.caller.user_id, ch.id, hidden);
           return Ok{};
         })));
  channel_events::hidden_changed(s, a.caller.user_id, a.server.id, ch.id);
  return Response::json(200, {{"hidden", hidden}});
}

Expected<Response> list_tags(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  LW_TRY(tags, stored(s.db.read([&](store::Conn& c) { return store::channel_tags(c, pair.second.id); })));
  return Response::json(200, tags);
}

Expected<Response> add_tag(const Request& req, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 20, "Le tag"));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, channel_still_there(c, a, ch.id));
           // The count is taken in the same transaction as the insert: at 49 tags one more is
           // accepted, at 50 it is refused.
           if (store::channel_tags(c, ch.id).size() >= 50)
             return ApiError(400, "Ce forum a atteint la limite de 50 tags");
           store::add_channel_tag(c, ch.id, name);
           return Ok{};
         })));
  channel_events::changed(s, a.server.id, ch.id);
  return Response::json(201, {{"name", name}});
}

Expected<Response> remove_tag(const Request&, Services& s, const Args& p) {
  LW_TRY(pair, channel_access(s, p.caller(), p.param("id")));
  auto& [a, ch] = pair;
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  // The router decoded the segment already.
  const auto& tag = p.param("tag");
  LW_TRY(removed, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // A vanished channel and an unknown tag give the same 404. The order around || matters:
           // the tag is removed only after the channel check has passed.
           if (!channel_still_there(c, a, ch.id) || !store::remove_channel_tag(c, ch.id, tag))
             return ApiError(404, "Tag introuvable");
           return Ok{};
         })));
  channel_events::changed(s, a.server.id, ch.id);
  return Response::json(200, {{"ok", true}});
}

}  // namespace

void register_channels(Router& r) {
  // Hashing a voice password takes a while.
  r.add({"POST", "/servers/{id}/channels", create_channel, Session::Required, Work::Heavy});
  r.add({"PATCH", "/servers/{id}/channels/reorder", reorder_channels});
  // Heavy as well, since a PATCH can carry a new voice password to hash.
  r.add({"PATCH", "/servers/{id}/channels/{channelId}", update_channel, Session::Required, Work::Heavy});
  r.add({"DELETE", "/servers/{id}/channels/{channelId}", delete_channel});
  r.add({"PATCH", "/servers/{id}/channels/{channelId}/archive", toggle_archive});
  r.add({"PATCH", "/channels/{id}/move", move_channel});
  // The lambdas supply the fixed hidden value, since a handler takes just the request, the
  // services and the arguments.
  r.add({"POST", "/channels/{id}/hide",
         [](const Request&, Services& s, const Args& p) { return set_hidden(s, p, true); }});
  r.add({"DELETE", "/channels/{id}/hide",
         [](const Request&, Services& s, const Args& p) { return set_hidden(s, p, false); }});
  r.add({"GET", "/channels/{id}/tags", list_tags});
  r.add({"POST", "/channels/{id}/tags", add_tag});
  r.add({"DELETE", "/channels/{id}/tags/{tag}", remove_tag});
}

}  // namespace lw::api
