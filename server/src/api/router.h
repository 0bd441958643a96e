#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_types.h"

namespace lw::api {

class Services;

// Segments captured by "{…}" in a route's pattern, in order.
using Params = std::vector<std::string>;
using Handler = std::function<Response(const Request&, Services&, const Params&)>;

// Heavy routes (password hashing) run on the worker pool instead of the network threads;
// outbound ones (waiting on another host) on a pool of their own, so they never hold up sign-ins.
enum class Work { Light, Heavy, Outbound };

struct Route {
  std::string method;
  std::string pattern;  // as registered, e.g. "/servers/{id}": what the log names
  std::vector<std::string> segments;
  Handler handler;
  Work work;
};

class Router {
 public:
  void add(std::string method, std::string_view pattern, Handler h, Work w = Work::Light);

  struct Match {
    const Route* route = nullptr;
    Params params;
    bool path_known = false;  // some route has this path, maybe under another method
  };
  Match match(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> m_routes;
};

void add_auth_routes(Router& r);
void add_user_routes(Router& r);
void add_community_routes(Router& r);
void add_gateway_routes(Router& r);
void add_preview_routes(Router& r);

}  // namespace lw::api
