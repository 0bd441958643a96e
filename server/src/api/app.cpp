#include "api/app.h"

#include <cstdio>
#include <exception>

#include "api/session_auth.h"
#include "api/static_files.h"

namespace lw::api {

namespace {

bool under(std::string_view path, std::string_view prefix) {
  return path == prefix ||
         (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
          path[prefix.size()] == '/');
}

void grant_cors(Response& r, std::string_view origin) {
  r.set_header("Access-Control-Allow-Origin", std::string(origin));
  r.set_header("Access-Control-Allow-Credentials", "true");
}

}  // namespace

App::App(Services& services) : m_services(services) {
  add_auth_routes(m_router);
  add_user_routes(m_router);
  add_community_routes(m_router);
  add_gateway_routes(m_router);
  add_preview_routes(m_router);
}

std::size_t App::body_limit(std::string_view, std::string_view) const {
  return k_json_body_limit;
}

Work App::work(const Request& req) const {
  auto path = req.path();
  if (!under(path, "/api")) return Work::Light;
  auto m = m_router.match(req.method, path.substr(4));
  return m.route ? m.route->work : Work::Light;
}

Response App::handle(const Request& req) {
  auto path = req.path();
  Response r;
  if (under(path, "/api")) {
    r = handle_api(req, path.substr(4));
    r.set_header("Cache-Control", "no-store");
    r.set_header("X-Content-Type-Options", "nosniff");
    if (auto origin = req.header("origin")) {
      r.set_header("Vary", "Origin");
      if (is_allowed_origin(m_services, *origin)) grant_cors(r, *origin);
    }
    return r;
  }
  if (req.body_too_large) return Response::error(413, "Requête trop volumineuse");
  if (under(path, "/ws")) return Response::error(400, "Connexion WebSocket attendue");
  if (under(path, "/uploads")) return Response::error(404, "Fichier introuvable");
  if (m_services.config.client_dir.empty()) return Response::error(404, "Introuvable");
  return serve_static(req, m_services.config.client_dir);
}

Response App::handle_api(const Request& req, std::string_view api_path) {
  auto origin = req.header("origin");
  if (req.method == "OPTIONS") {
    // Preflight: answered for the allowed origins only; others get no grant at all.
    if (!origin || !is_allowed_origin(m_services, *origin))
      return Response::error(403, "Origine non autorisée");
    auto r = Response::no_content();
    r.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    r.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    r.set_header("Access-Control-Max-Age", "600");
    return r;
  }
  if (req.body_too_large) return Response::error(413, "Requête trop volumineuse (1 Mio au plus)");
  // A page of another site may not make this server change anything, whatever it carries.
  if (origin && is_state_changing(req) && !is_own_origin(m_services, req, *origin) &&
      !is_allowed_origin(m_services, *origin))
    return Response::error(403, "Origine non autorisée");

  auto m = m_router.match(req.method, api_path);
  if (!m.route)
    return m.path_known ? Response::error(405, "Méthode non autorisée")
                        : Response::error(404, "Introuvable");
  try {
    return m.route->handler(req, m_services, m.params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), std::string(api_path).c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "%s %s failed\n", req.method.c_str(), std::string(api_path).c_str());
  }
  return Response::error(500, "Erreur interne du serveur");
}

}  // namespace lw::api
