// The signed-in user: their profile, presence, focus mode and sessions.
#include <set>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "features/account/events.h"
#include "features/account/json.h"
#include "features/account/store.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "store/database.h"
#include "store/sessions.h"
#include "store/users.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;

// A session can outlive its user's row; that case answers 401, as if not signed in.
Expected<Response> get_me(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, caller.user_id); })));
  if (!user) return ApiError(401, "Non authentifié");
  return Response::json(200, user_json(*user, Audience::Self));
}

Expected<Response> list_sessions(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           return store::sessions_of_user(c, caller.user_id, s.clock.now_ms());
         })));
  // The caller's own session comes first; the others by latest activity.
  auto list = nlohmann::json::array();
  auto add = [&](const store::SessionRow& row) {
    list.push_back({{"id", id_to_string(row.id)},
                    {"device", row.device},
                    {"ip", row.ip},
                    {"last_seen", iso8601(row.last_seen)},
                    {"created_at", iso8601(row.created_at)},
                    {"current", row.id == caller.session_id}});
  };
  // Two passes over the same rows put the caller's session first and leave the others in the order
  // the store returned them.
  for (const auto& row : rows)
    if (row.id == caller.session_id) add(row);
  for (const auto& row : rows)
    if (row.id != caller.session_id) add(row);
  return Response::json(200, list);
}

// The store gets the caller's user id along with the session id. A malformed id and a session that
// wasn't deleted give the same 404, so the answer doesn't tell them apart.
Expected<Response> delete_session(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto id = parse_id(p.param("id"));
  if (!id) return ApiError(404, "Session introuvable");
  LW_TRY(deleted,
         stored(s.db.write([&](store::Conn& c) { return store::delete_session(c, *id, caller.user_id); })));
  if (!deleted) return ApiError(404, "Session introuvable");
  // Reached only once the row is deleted, so a failed or empty delete ends nothing.
  session_ended(s, *id);
  auto r = Response::json(200, {{"ok", true}});
  // Ending a session on another device must leave this client signed in, so its cookies go only
  // when the session was its own.
  if (*id == caller.session_id) clear_session_cookies(s, req, r);
  return r;
}

// Changes the username, the status or both. The members are checked before the database is
// touched, and both changes are made within one write.
Expected<Response> patch_me(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  LW_TRY(new_name, username_member(body));
  if (body.contains("status")) {
    static const std::set<std::string> statuses = {"online", "idle", "dnd", "invisible"};
    // The type is tested first because get<std::string> throws on a value that isn't a string.
    if (!body["status"].is_string() || !statuses.count(body["status"].get<std::string>()))
      return ApiError(400, "Statut invalide");
  }
  LW_TRY(user, stored(s.db.write_if([&](store::Conn& c) -> Expected<store::UserRow> {
           // The name goes first: if it is taken, the function returns 409 before the status is
           // touched.
           if (new_name && !store::set_username(c, caller.user_id, *new_name, fold_case(*new_name)))
             return ApiError(409, "Ce nom d'utilisateur est déjà pris");
           if (body.contains("status"))
             store::set_user_status(c, caller.user_id, body["status"].get<std::string>());
           // Read back within the same write, so the response shows the row with both changes
           // applied.
           auto row = store::user_by_id(c, caller.user_id);
           if (!row) return ApiError(401, "Non authentifié");
           return *row;
         })));
  // Announced after the write, so that whoever is told finds the new status stored.
  if (body.contains("status")) account_events::presence_changed(s, caller.user_id);
  return Response::json(200, user_json(user, Audience::Self));
}

// Sets text and emoji together: both are handed to the store each time, and a member left out is
// passed as nullopt, just like a blank one.
Expected<Response> patch_custom_status(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  LW_TRY(text, optional_string(body, "custom_status"));
  LW_TRY(emoji, optional_string(body, "custom_status_emoji"));
  // Trims, and turns a blank value into nullopt: "  " counts as no status, and " Busy " is kept as
  // "Busy".
  auto clean = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    auto t = trim(*v);
    return t.empty() ? std::nullopt : std::optional(t);
  };
  auto status = clean(text), icon = clean(emoji);
  // Measured after trimming, so blanks around the text don't count towards the limit.
  if (status && !within(*status, 128)) return ApiError(400, "Le statut ne peut dépasser 128 caractères");
  // Two characters, as the picker allows: a skin tone or a flag is two code points.
  if (icon && !within(*icon, 2)) return ApiError(400, "L'emoji du statut ne peut dépasser 2 caractères");
  LW_TRY(user, stored(s.db.write([&](store::Conn& c) {
           store::set_custom_status(c, caller.user_id, status, icon);
           return store::user_by_id(c, caller.user_id);
         })));
  if (!user) return ApiError(401, "Non authentifié");
  // Sends the cleaned values, the same ones that were stored, not the raw members of the request.
  account_events::custom_status_changed(s, caller.user_id, status, icon);
  return Response::json(200, user_json(*user, Audience::Self));
}

Expected<Response> patch_focus_mode(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(body, parse_object(req));
  // `enabled` is the name to use, and wins; `focus_mode` is still read for older clients.
  std::optional<bool> on;
  // The order gives `enabled` its precedence, since the later name overwrites the earlier:
  // {"focus_mode": false, "enabled": true} turns it on. Both are type-checked, so a `focus_mode`
  // that isn't a boolean is refused even beside a valid `enabled`.
  for (const char* name : {"focus_mode", "enabled"}) {
    auto it = body.find(name);
    if (it == body.end()) continue;
    if (!it->is_boolean()) return ApiError(400, std::string("Champ invalide : ") + name);
    on = it->get<bool>();
  }
  // Reached without a value only when neither name was sent; a null has already been refused above
  // as not boolean.
  if (!on) return ApiError(400, "Champ manquant : enabled");
  LW_TRY(user, stored(s.db.write([&](store::Conn& c) {
           store::set_focus_mode(c, caller.user_id, *on);
           return store::user_by_id(c, caller.user_id);
         })));
  if (!user) return ApiError(401, "Non authentifié");
  return Response::json(200, user_json(*user, Audience::Self));
}

// Another user's public card: anyone signed in may read it, as a member list would show it.
// Presence is what others see now (invisible and disconnected read "offline").
Expected<Response> get_user(const Request&, Services& s, const Args& p) {
  // An id that doesn't parse answers like an unknown user, so clients have a single case to
  // handle.
  auto id = parse_id(p.param("userId"));
  if (!id) return ApiError(404, "Utilisateur introuvable");
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, *id); })));
  if (!user) return ApiError(404, "Utilisateur introuvable");
  // Asking for oneself returns the same body as GET /users/me, private members and stored status
  // included, without the activity fields.
  if (user->id == p.caller().user_id) return Response::json(200, user_json(*user, Audience::Self));
  auto out = user_json(*user, Audience::Others);
  // Replaces the status from user_json, which knows only the stored choice and not whether the
  // user is connected. Without a hub everyone reads "offline".
  out["status"] = s.hub ? s.hub->visible_status(user->id) : "offline";
  // No activity is recorded yet: the fields exist so readers need no special case.
  for (const char* name : {"activity_type", "activity_name", "activity_detail"}) out[name] = nullptr;
  return Response::json(200, out);
}

// How the caller stands with a user. Friendships do not exist yet, so it is "self" or "none".
Expected<Response> get_relationship(const Request&, Services& s, const Args& p) {
  auto id = parse_id(p.param("userId"));
  if (!id) return ApiError(404, "Utilisateur introuvable");
  // The answer depends on the ids alone, but the row is still looked up so that an unknown user
  // gives 404 and not "none".
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, *id); })));
  if (!user) return ApiError(404, "Utilisateur introuvable");
  return Response::json(200, json{{"user_id", id_to_string(user->id)},
                                  {"relationship", user->id == p.caller().user_id ? "self" : "none"}});
}

}  // namespace

// The names in braces must match what the handlers ask of p.param: "id" in delete_session,
// "userId" in get_user and get_relationship. Every handler here uses p.caller(), so these routes
// need a signed-in caller.
void register_account(Router& r) {
  r.add({"GET", "/users/me", get_me});
  r.add({"PATCH", "/users/me", patch_me});
  r.add({"GET", "/users/me/sessions", list_sessions});
  r.add({"DELETE", "/users/me/sessions/{id}", delete_session});
  r.add({"PATCH", "/user/status", patch_custom_status});
  r.add({"PATCH", "/user/focus-mode", patch_focus_mode});
  r.add({"GET", "/users/{userId}", get_user});
  r.add({"GET", "/users/{userId}/profile", get_relationship});
}

}  // namespace lw::api
