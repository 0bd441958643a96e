#include "api/router.h"

#include <stdexcept>

#include "util/text.h"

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

bool is_param(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}
}  // namespace

const std::string& Args::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  throw std::logic_error("route has no parameter " + std::string(name));
}

const Caller& Args::caller() const {
  if (!signed_in) throw std::logic_error("route does not require a session");
  return *signed_in;
}

void Router::add(Route route) {
  route.segments = split(route.pattern);
  // Two features claiming one route would leave one of them dead without a word: refuse at start.
  auto shape = [](const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments) out += "/" + (is_param(s) ? std::string("{}") : s);
    return out;
  };
  for (const auto& r : m_routes)
    if (r.method == route.method && r.mount == route.mount && shape(r.segments) == shape(route.segments))
      throw std::logic_error("route registered twice: " + route.method + " " + route.pattern);
  m_routes.push_back(std::move(route));
}

Router::Match Router::match(std::string_view method, std::string_view path, Mount mount) const {
  Match m;
  auto parts = split(path);
  // Of the routes that match, the one whose first differing segment is literal: "/servers/join/{code}"
  // wins over "/servers/{id}/invites" for "/servers/join/invites", whatever the registration order.
  auto more_specific = [](const Route& a, const Route& b) {
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
      bool pa = is_param(a.segments[i]), pb = is_param(b.segments[i]);
      if (pa != pb) return pb;
    }
    return false;
  };
  for (const auto& r : m_routes) {
    if (r.mount != mount || r.segments.size() != parts.size()) continue;
    std::vector<std::pair<std::string, std::string>> params;
    bool ok = true;
    for (std::size_t i = 0; i < parts.size() && ok; ++i) {
      const auto& seg = r.segments[i];
      if (is_param(seg)) {
        // Decoded once per segment, after splitting: an escaped "/" stays inside its value.
        auto value = percent_decode(parts[i]);
        ok = value.has_value();
        if (ok) params.emplace_back(seg.substr(1, seg.size() - 2), std::move(*value));
      } else {
        ok = seg == parts[i];
      }
    }
    if (!ok) continue;
    m.path_known = true;
    if (r.method == method && (!m.route || more_specific(r, *m.route))) {
      m.route = &r;
      m.params = std::move(params);
    }
  }
  return m;
}

}  // namespace lw::api
