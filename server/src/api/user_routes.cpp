// The signed-in user and their sessions.
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "store/sessions.h"
#include "store/users.h"
#include "util/ids.h"

namespace lw::api {

namespace {

// Looks the user up again on each call instead of answering from the caller's data, so a session
// whose user row is gone gets 401 here, not an empty profile.
Expected<Response> get_me(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, caller.user_id); })));
  if (!user) return ApiError(401, "Non authentifié");
  return Response::json(200, user_json(*user, Audience::Self));
}

// Lists the caller's sessions as of the clock's present time, each marked with whether it is the
// one making this request.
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
  // Two passes over the same rows move one entry and keep the order of the rest: rows A, B, C with
  // B current come out as B, A, C.
  for (const auto& row : rows)
    if (row.id == caller.session_id) add(row);
  for (const auto& row : rows)
    if (row.id != caller.session_id) add(row);
  return Response::json(200, list);
}

// The caller's user id goes into the delete beside the session id. An id that does not parse and a
// delete that removes nothing get the same 404.
Expected<Response> delete_session(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto id = parse_id(p.param("id"));
  if (!id) return ApiError(404, "Session introuvable");
  LW_TRY(deleted, stored(s.db.write([&](store::Conn& c) {
    return store::delete_session(c, *id, caller.user_id);
  })));
  if (!deleted) return ApiError(404, "Session introuvable");
  // Reached only once a row was really deleted.
  session_ended(s, *id);
  auto r = Response::json(200, {{"ok", true}});
  // Ending the session that carries this request also clears its cookies, on the response that is
  // about to be returned.
  if (*id == caller.session_id) clear_session_cookies(s, req, r);
  return r;
}

}  // namespace

void add_user_routes(Router& r) {
  r.add({"GET", "/users/me", get_me});
  r.add({"GET", "/users/me/sessions", list_sessions});
  r.add({"DELETE", "/users/me/sessions/{id}", delete_session});
}

}  // namespace lw::api
