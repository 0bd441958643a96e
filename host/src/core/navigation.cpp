/*
 * Decides by text comparison alone whether a URL may load in the window, goes to the system's
 * opener or is dropped.
 */
#include "navigation.h"

#include "identity.h"

namespace lumenwick {

bool is_external_address(std::string_view url) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
    // A bare prefix such as "tel:" is refused.
    if (url.starts_with(prefix) && url.size() > prefix.size()) return true;
  }
  return false;
}

bool is_same_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || !url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

NavigationDecision decide_navigation(std::string_view url, NavigationKind kind, std::string_view dev_server) {
  while (!dev_server.empty() && dev_server.back() == '/') dev_server.remove_suffix(1);
  // An empty dev_server matches nothing, because is_same_origin refuses an empty origin.
  const bool inside = is_same_origin(url, identity::kAppOrigin) || is_same_origin(url, dev_server);
  if (kind == NavigationKind::Navigate) return inside ? NavigationDecision::Allow : NavigationDecision::Drop;
  // A new window is never allowed, so even an app address is dropped here.
  return is_external_address(url) ? NavigationDecision::OpenExternally : NavigationDecision::Drop;
}

}  // namespace lumenwick
