#pragma once
// The whole request pipeline without the network: limits, host and origin checks, CORS,
// routing, static files and downloads. The HTTP layer feeds it Requests; tests may call it directly.
#include "api/host_rules.h"
#include "api/http_types.h"
#include "api/router.h"
#include "api/services.h"

namespace lw::api {

inline constexpr std::size_t k_json_body_limit = 1024 * 1024;

class App {
 public:
  explicit App(Services& services);

  Response handle(const Request& req);
  // Where handle() runs: on the network thread, or on a pool when it may block for long.
  Work work(const Request& req) const;
  bool is_heavy(const Request& req) const { return work(req) == Work::Heavy; }
  // Largest body accepted for this method and path, decided from the headers alone.
  std::size_t body_limit(std::string_view method, std::string_view path) const;

  // Requests must name this server in Host: its public origin, or the address it listens on.
  void allow_listen_address(std::string_view ip, unsigned short port) { m_hosts.allow_listen_address(ip, port); }
  bool host_allowed(std::string_view host) const { return m_hosts.allows(host); }

  Services& services() { return m_services; }

 private:
  Response handle_api(const Request& req, std::string_view api_path);
  Response run_route(const Request& req, const Route& route, const Params& params);

  Services& m_services;
  Router m_router;
  HostRules m_hosts;
};

}  // namespace lw::api
