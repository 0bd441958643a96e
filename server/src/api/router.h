#pragma once
// Routes declare what they need (named path parameters, a session, a body limit, where they run)
// and the pipeline provides it, so handlers hold only their own logic.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/body_sink.h"
#include "api/error.h"
#include "api/http_types.h"

namespace lw::api {

class Services;

inline constexpr std::size_t k_json_body_limit = 1024 * 1024;

struct Caller {
  std::int64_t user_id;
  std::int64_t session_id;
  bool via_cookie;
};

// What the pipeline hands a handler besides the request: the path's named segments and, for
// routes that require one, the signed-in caller.
class Args {
 public:
  // The segment captured by "{name}"; asking for a name the pattern lacks is a bug and throws.
  const std::string& param(std::string_view name) const;
  // The caller of a route declared with Session::Required.
  const Caller& caller() const;

  std::vector<std::pair<std::string, std::string>> params;
  std::optional<Caller> signed_in;
};

using Handler = std::function<Expected<Response>(const Request&, Services&, const Args&)>;
// Work a feature does now and then (sweeping what expired), given the time to sweep up to.
using Task = std::function<void(Services&, std::int64_t now_ms)>;

// Heavy routes (password hashing) run on the worker pool instead of the network threads;
// outbound ones (waiting on another host) on a pool of their own, so they never hold up sign-ins.
enum class Work { Light, Heavy, Outbound };
enum class Session { Optional, Required };
// Routes live under "/api", or at the root for the few addresses the client's pages link to.
enum class Mount { Api, Root };

struct Route {
  std::string method;
  std::string pattern;  // as registered, e.g. "/servers/{id}": what the log names
  Handler handler;
  Session session = Session::Required;
  Work work = Work::Light;
  std::size_t body_limit = k_json_body_limit;
  std::vector<std::string> segments = {};
  // Set: the body goes to this sink as it arrives, up to body_limit, instead of into memory.
  SinkFactory stream = nullptr;
  Mount mount = Mount::Api;
};

class Router {
 public:
  void add(Route route);

  struct Match {
    const Route* route = nullptr;
    std::vector<std::pair<std::string, std::string>> params;
    bool path_known = false;  // some route has this path, maybe under another method
  };
  Match match(std::string_view method, std::string_view path, Mount mount = Mount::Api) const;

  // Run every 30 seconds.
  void add_task(Task task) { m_tasks.push_back(std::move(task)); }
  const std::vector<Task>& tasks() const { return m_tasks; }
  // Run every second: work that users expect at its very time (a scheduled message, an expiry).
  void add_frequent_task(Task task) { m_frequent.push_back(std::move(task)); }
  const std::vector<Task>& frequent_tasks() const { return m_frequent; }

 private:
  std::vector<Route> m_routes;
  std::vector<Task> m_tasks;
  std::vector<Task> m_frequent;
};

// Every feature's routes (features/register.cpp): the pipeline knows no feature by name.
void register_features(Router& r);
// POST "/test/clock": moves a test server's clock; registered only when it has one to move.
void register_test_clock(Router& r);

}  // namespace lw::api
