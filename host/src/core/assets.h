#pragma once

#include "result.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumenwick {

// One embedded client file: its Brotli-compressed bytes and what it decodes to.
struct AssetEntry {
  std::string_view path;  // "/index.html", always starting with '/'
  std::string_view mime;
  std::size_t size;       // decoded size in bytes
  std::string_view data;  // Brotli stream
};

using AssetTable = std::span<const AssetEntry>;

// The table generated from the client's build output (sorted by path).
AssetTable embedded_assets();

// The table path a request path stands for: query and fragment dropped, "/" meaning the
// entry document. Empty, relative, dot segments and backslashes give nullopt.
std::optional<std::string> asset_path_for(std::string_view request_path);

// Binary search; nullptr when the path is not in the table.
const AssetEntry* find_asset(AssetTable table, std::string_view request_path);

// What the window gets for a request: the table entry, else the entry document for a client route
// (a path outside the asset folders whose last segment has no extension), so that a reload or a
// full navigation to "/servers/…" lands in the client; nullptr otherwise.
const AssetEntry* resolve_request(AssetTable table, std::string_view request_path);

Result<std::string> decode_asset(const AssetEntry& entry);

// The table must be strictly sorted and hold the entry document.
Result<Unit> check_asset_table(AssetTable table);

std::string_view mime_for_path(std::string_view path);

}  // namespace lumenwick
