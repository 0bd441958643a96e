#pragma once
#include <filesystem>

#include "api/http_types.h"

namespace lw::api {

// Serves the client's built files. A path that names no file gets the entry document (the
// client routes it), except under /assets/ and /icons/ and for names with an extension: those
// answer 404, or a cached asset list would keep the entry document under the asset's name.
Response serve_static(const Request& req, const std::filesystem::path& root);

}  // namespace lw::api
