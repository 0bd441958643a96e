#include "api/app.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "api/session_auth.h"
#include "api/static_files.h"
#include "store/database.h"
#include "util/text.h"

namespace lw::api {

namespace {

bool under(std::string_view path, std::string_view prefix) {
  return path == prefix || (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
                            path[prefix.size()] == '/');
}

void grant_cors(Response& r, std::string_view origin) {
  r.set_header("Access-Control-Allow-Origin", std::string(origin));
  r.set_header("Access-Control-Allow-Credentials", "true");
}

// Routes take JSON only. This also closes the cross-site form: a page of another site may post
// text/plain or a form with the user's cookies, but not application/json without a preflight.
// A request with neither body nor type passes: clients send no type for bodiless calls.
bool is_json_or_bare(const Request& req) {
  auto type = req.header("content-type");
  if (!type && req.body.empty()) return true;
  return type && ascii_lower(trim(type->substr(0, type->find(';')))) == "application/json";
}

std::string too_large_text(std::size_t limit) {
  if (limit % (1024 * 1024) == 0)
    return "Requête trop volumineuse (" + std::to_string(limit / (1024 * 1024)) + " Mio au plus)";
  return "Requête trop volumineuse (" + std::to_string(limit) + " octets au plus)";
}

Response error_response(const ApiError& e) {
  if (e.retry_after <= 0) return Response::error(e.status, e.french_text);
  auto r = Response::json(e.status, {{"error", e.french_text}, {"retry_after", e.retry_after}});
  r.set_header("Retry-After", std::to_string(e.retry_after));
  return r;
}

// A request whose Host names another server.
Response misdirected() { return Response::error(421, "Ce serveur ne répond pas sous ce nom d'hôte"); }

// One line, bounded, whatever the error text holds.
std::string log_text(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 400)) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

App::App(Services& services) : m_services(services) {
  register_features(m_router);
  if (m_services.test_clock) register_test_clock(m_router);
  if (!m_services.config.public_origin.empty()) m_hosts.allow_origin(m_services.config.public_origin);
}

Dispatch App::route(std::string_view method, std::string_view target) const {
  Dispatch d;
  auto path = target.substr(0, target.find('?'));
  if (!under(path, "/api")) {
    d.match = m_router.match(method, path, Mount::Root);
    return d;
  }
  d.api = true;
  d.match = m_router.match(method, path.substr(4));
  return d;
}

Response App::handle(const Request& req, const Dispatch& d) {
  auto host = req.header("host");
  if (!host || !m_hosts.allows(*host)) return misdirected();
  auto path = req.path();
  Response r;
  if (d.api) {
    r = handle_api(req, d);
    r.set_header("Cache-Control", "no-store");
    r.set_header("X-Content-Type-Options", "nosniff");
    if (auto origin = req.header("origin")) {
      r.set_header("Vary", "Origin");
      if (is_allowed_origin(m_services, *origin)) grant_cors(r, *origin);
    }
    return r;
  }
  if (req.body_too_large) return Response::error(413, "Requête trop volumineuse");
  if (d.match.route) {
    r = handle_root(req, d);
    // The desktop page lives on its own origin and reads images to save or copy them. Vary even
    // without an Origin: else the copy cached for an <img> would answer the page's fetch ungranted.
    if (under(path, "/uploads")) {
      r.set_header("Vary", "Origin");
      auto origin = req.header("origin");
      if (origin && is_allowed_origin(m_services, *origin)) grant_cors(r, *origin);
    }
    return r;
  }
  if (under(path, "/ws")) return Response::error(400, "Connexion WebSocket attendue");
  if (under(path, "/uploads")) return Response::error(404, "Fichier introuvable");
  if (under(path, "/downloads")) return serve_download(req, m_services.config.downloads_dir);
  if (m_services.config.client_dir.empty()) return Response::error(404, "Introuvable");
  r = serve_static(req, m_services.config.client_dir);
  if (r.header("Content-Type").value_or("").substr(0, 9) == "text/html")
    r.set_header("Content-Security-Policy", client_page_policy(*host, m_services.config.gif_origin));
  return r;
}

Response App::handle_api(const Request& req, const Dispatch& d) {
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
  if (req.body_too_large) return Response::error(413, too_large_text(body_limit(d)));
  // A page of another site may not make this server change anything, whatever it carries.
  if (origin && is_state_changing(req) && !is_own_origin(m_services, req, *origin) &&
      !is_allowed_origin(m_services, *origin))
    return Response::error(403, "Origine non autorisée");

  const auto& m = d.match;
  if (!m.route)
    return m.path_known ? Response::error(405, "Méthode non autorisée") : Response::error(404, "Introuvable");
  // A streamed body refused part-way: its sink says why.
  if (req.sink && req.sink->refusal) return error_response(*req.sink->refusal);
  if (!m.route->stream && !is_json_or_bare(req))
    return Response::error(
        415,
        "Type de contenu non pris en charge : le corps de la requête doit être en JSON (application/json)");
  store::Database::clear_last_failure();
  Response r;
  try {
    auto out = run_route(req, *m.route, m);
    r = out ? std::move(*out) : error_response(out.error());
  } catch (const std::exception& e) {
    r = Response::internal(e.what());
  } catch (...) {
    r = Response::internal("unknown exception");
  }
  if (r.status == 500) {
    // The route's pattern, never the path: ids and query strings stay out of the log.
    std::string cause = !r.log_cause.empty()                       ? r.log_cause
                        : !store::Database::last_failure().empty() ? store::Database::last_failure()
                                                                   : "cause not recorded";
    std::fprintf(stderr, "500 %s /api%s: %s\n", req.method.c_str(), m.route->pattern.c_str(),
                 log_text(cause).c_str());
  }
  return r;
}

void App::run_tasks() { run_list(m_router.tasks()); }

void App::run_frequent_tasks() { run_list(m_router.frequent_tasks()); }

void App::run_list(const std::vector<Task>& tasks) {
  auto now = m_services.clock.now_ms();
  for (const auto& task : tasks) {
    try {
      task(m_services, now);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "periodic task: %s\n", log_text(e.what()).c_str());
    }
  }
}

std::shared_ptr<BodySink> App::open_sink(const Request& head, const Dispatch& d) {
  if (!d.match.route || !d.match.route->stream) return nullptr;
  return d.match.route->stream(head, m_services);
}

Response App::handle_root(const Request& req, const Dispatch& d) {
  try {
    auto out = run_route(req, *d.match.route, d.match);
    return out ? std::move(*out) : error_response(out.error());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "500 %s %s: %s\n", req.method.c_str(), d.match.route->pattern.c_str(),
                 log_text(e.what()).c_str());
    return Response::internal(e.what());
  }
}

Expected<Response> App::run_route(const Request& req, const Route& route, const Router::Match& m) {
  if (route.stream && !req.sink) {
    // Called without the network (tests): the body in memory goes through the same sink.
    Request fed = req;
    fed.sink = route.stream(req, m_services);
    if (!fed.sink->write(req.body) || !fed.sink->finish())
      return fed.sink->refusal.value_or(ApiError(400, "Corps de requête invalide"));
    fed.body.clear();
    return run_route(fed, route, m);
  }
  Args args;
  args.params = m.params;
  if (route.session == Session::Required) {
    LW_TRY(caller, require_caller(req, m_services));
    args.signed_in = caller;
  }
  return route.handler(req, m_services, args);
}

}  // namespace lw::api
