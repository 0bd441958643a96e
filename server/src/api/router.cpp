#include "api/router.h"

namespace lw::api {

namespace {
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    auto slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  return out;
}
}  // namespace

void Router::add(std::string method, std::string_view pattern, Handler h, Work w) {
  m_routes.push_back({std::move(method), std::string(pattern), split(pattern), std::move(h), w});
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
  Match m;
  auto parts = split(path);
  for (const auto& r : m_routes) {
    if (r.segments.size() != parts.size()) continue;
    Params params;
    bool ok = true;
    for (std::size_t i = 0; i < parts.size() && ok; ++i) {
      const auto& seg = r.segments[i];
      if (!seg.empty() && seg.front() == '{')
        params.push_back(parts[i]);
      else
        ok = seg == parts[i];
    }
    if (!ok) continue;
    m.path_known = true;
    if (r.method == method) {
      m.route = &r;
      m.params = std::move(params);
      return m;
    }
  }
  return m;
}

}  // namespace lw::api
