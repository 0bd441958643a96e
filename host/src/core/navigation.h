#pragma once

#include <string_view>

namespace lumenwick {

// Only these reach the system's opener, whoever asks.
bool is_external_address(std::string_view url);

enum class NavigationKind { Navigate, NewWindow };
enum class NavigationDecision { Allow, OpenExternally, Drop };

// The window never leaves the app origin (or the development server when there is one).
NavigationDecision decide_navigation(std::string_view url, NavigationKind kind, std::string_view dev_server);

// True when `url` is on `origin` (same scheme, host and port; then end, '/', '?' or '#').
bool is_same_origin(std::string_view url, std::string_view origin);

}  // namespace lumenwick
