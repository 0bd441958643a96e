// The signed-in user and their sessions.
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "store/sessions.h"
#include "store/users.h"
#include "util/ids.h"

namespace lw::api {

namespace {

Response get_me(const Request& req, Services& s, const Params&) {
  auto who = require_caller(req, s);
  if (auto* r = std::get_if<Response>(&who)) return std::move(*r);
  auto caller = std::get<Caller>(who);
  auto user = s.db.read([&](store::Conn& c) { return store::user_by_id(c, caller.user_id); });
  if (!user) return Response::error(500, "Erreur interne du serveur");
  if (!*user) return Response::error(401, "Non authentifié");
  return Response::json(200, user_json(**user, Audience::Self));
}

Response list_sessions(const Request& req, Services& s, const Params&) {
  auto who = require_caller(req, s);
  if (auto* r = std::get_if<Response>(&who)) return std::move(*r);
  auto caller = std::get<Caller>(who);
  auto rows = s.db.read([&](store::Conn& c) {
    return store::sessions_of_user(c, caller.user_id, s.clock.now_ms());
  });
  if (!rows) return Response::error(500, "Erreur interne du serveur");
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
  for (const auto& row : *rows)
    if (row.id == caller.session_id) add(row);
  for (const auto& row : *rows)
    if (row.id != caller.session_id) add(row);
  return Response::json(200, list);
}

Response delete_session(const Request& req, Services& s, const Params& p) {
  auto who = require_caller(req, s);
  if (auto* r = std::get_if<Response>(&who)) return std::move(*r);
  auto caller = std::get<Caller>(who);
  auto id = parse_id(p.at(0));
  if (!id) return Response::error(404, "Session introuvable");
  auto deleted = s.db.write([&](store::Conn& c) {
    return store::delete_session(c, *id, caller.user_id);
  });
  if (!deleted) return Response::error(500, "Erreur interne du serveur");
  if (!*deleted) return Response::error(404, "Session introuvable");
  session_ended(s, *id);
  auto r = Response::json(200, {{"ok", true}});
  if (*id == caller.session_id) clear_session_cookies(s, req, r);
  return r;
}

}  // namespace

void add_user_routes(Router& r) {
  r.add("GET", "/users/me", get_me);
  r.add("GET", "/users/me/sessions", list_sessions);
  r.add("DELETE", "/users/me/sessions/{id}", delete_session);
}

}  // namespace lw::api
