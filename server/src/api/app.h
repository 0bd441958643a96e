#pragma once
// The whole request pipeline without the network: limits, CORS, origin checks, routing,
// static files. The HTTP layer feeds it Requests; tests may call it directly.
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

  Services& services() { return m_services; }

 private:
  Response handle_api(const Request& req, std::string_view api_path);

  Services& m_services;
  Router m_router;
};

}  // namespace lw::api
