#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumenwick {

inline constexpr std::string_view kDefaultDownloadName = "telechargement";

// A name that stays inside the download folder: no path separators, control characters or
// leading dots, never empty, at most 200 bytes (cut on a UTF-8 boundary).
std::string safe_download_name(std::string_view suggested);

// `name` itself when free, else "name (1).ext", "name (2).ext", ...
std::string unclobbered_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace lumenwick
