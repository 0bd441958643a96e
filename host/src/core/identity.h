#pragma once

#include <string_view>

#ifndef LW_VERSION
#error "LW_VERSION comes from the project's version in CMake"
#endif

namespace lumenwick::identity {

inline constexpr std::string_view kProductName = "Lumenwick";
inline constexpr std::string_view kVersion = LW_VERSION;
inline constexpr std::string_view kApplicationId = "org.marrowfen.lumenwick";
inline constexpr std::string_view kUserAgent = "Lumenwick/" LW_VERSION " (Desktop)";
inline constexpr std::string_view kDeepLinkScheme = "lumenwick";
inline constexpr std::string_view kPlatform = "linux";

// The client is served from this origin; nothing else may be shown in the window.
inline constexpr std::string_view kAppScheme = "lumenwick-app";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "lumenwick-app://app";
// "/" serves the entry document, and the client's router starts from its root route.
inline constexpr std::string_view kEntryUrl = "lumenwick-app://app/";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Lumenwick";
inline constexpr int kInitialWidth = 1280;
inline constexpr int kInitialHeight = 800;
inline constexpr int kMinimumWidth = 940;
inline constexpr int kMinimumHeight = 600;

inline constexpr std::string_view kProfileName = "lumenwick";
inline constexpr std::string_view kWindowStateFile = ".window-state.json";

}  // namespace lumenwick::identity
