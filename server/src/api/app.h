#pragma once
// The whole request pipeline without the network: limits, host and origin checks, CORS,
// routing, static files and downloads. The HTTP layer feeds it Requests; tests may call it directly.
#include "api/host_rules.h"
#include "api/http_types.h"
#include "api/router.h"
#include "api/services.h"

namespace lw::api {

// A request's route, matched once from its method and target, before its body is read.
struct Dispatch {
  bool api = false;  // under "/api"
  Router::Match match;
};

class App {
 public:
  explicit App(Services& services);

  Dispatch route(std::string_view method, std::string_view target) const;
  // Where handle() runs: on the network thread, or on a pool when it may block for long.
  static Work work(const Dispatch& d) { return d.match.route ? d.match.route->work : Work::Light; }
  // Largest body accepted for this route, decided from the headers alone.
  static std::size_t body_limit(const Dispatch& d) {
    return d.match.route ? d.match.route->body_limit : k_json_body_limit;
  }
  // Where a streaming route's body goes as it arrives; null for the others.
  std::shared_ptr<BodySink> open_sink(const Request& head, const Dispatch& d);

  Response handle(const Request& req, const Dispatch& d);
  // Every feature's periodic task, once, up to now; the server calls it on a timer.
  void run_tasks();
  // The tasks run every second.
  void run_frequent_tasks();
  // Both lists once, before the server takes requests: what fell due while it was down goes now.
  void run_startup_tasks() {
    run_frequent_tasks();
    run_tasks();
  }
  Response handle(const Request& req) { return handle(req, route(req.method, req.target)); }

  // Requests must name this server in Host: its public origin, or the address it listens on.
  void allow_listen_address(std::string_view ip, unsigned short port) {
    m_hosts.allow_listen_address(ip, port);
  }
  bool host_allowed(std::string_view host) const { return m_hosts.allows(host); }

  Services& services() { return m_services; }

 private:
  Response handle_api(const Request& req, const Dispatch& d);
  Response handle_root(const Request& req, const Dispatch& d);
  void run_list(const std::vector<Task>& tasks);
  Expected<Response> run_route(const Request& req, const Route& route, const Router::Match& m);

  Services& m_services;
  Router m_router;
  HostRules m_hosts;
};

}  // namespace lw::api
