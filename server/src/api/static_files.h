#pragma once
#include <filesystem>
#include <string_view>

#include "api/http_types.h"

namespace lw::api {

// Serves the client's built files. A path that names no file gets the entry document (the
// client routes it), except under /assets/ and /icons/ and for names with an extension: those
// answer 404, or a cached asset list would keep the entry document under the asset's name.
Response serve_static(const Request& req, const std::filesystem::path& root);

// Serves "/downloads/…" from `root` as attachments, read from disk as they are sent. No listing;
// whatever is not a file there gets a small French page.
Response serve_download(const Request& req, const std::filesystem::path& root);

// The content security policy of the client's pages served at `host`.
std::string client_page_policy(std::string_view host, std::string_view gif_origin);

}  // namespace lw::api
