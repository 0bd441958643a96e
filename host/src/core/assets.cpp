/*
 * Turns a request path into an entry of a sorted table of Brotli-compressed files, and unpacks
 * that entry. asset_path_for first reduces the path to a table key, find_asset looks the key up by
 * binary search, and resolve_request adds a fallback to the entry document. The search is only
 * correct on a strictly sorted table, which check_asset_table verifies. No state is kept here: the
 * pointers returned lead into the caller's table and last as long as its storage.
 */
#include "assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>

namespace lumenwick {

std::optional<std::string> asset_path_for(std::string_view request_path) {
  // Cuts at whichever mark comes first, so "/a.js?v=2#x" becomes "/a.js". A bare "?x" leaves
  // nothing and so means the entry document.
  auto cut = request_path.find_first_of("?#");
  if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);
  if (request_path.empty() || request_path == "/") return std::string("/index.html");
  if (request_path.front() != '/') return std::nullopt;
  if (request_path.find('\\') != std::string_view::npos || request_path.find('\0') != std::string_view::npos)
    return std::nullopt;

  std::size_t start = 1;
  // Whole segments are compared, so "/a..b" passes while "/a/../b" is refused. The `<=` lets a
  // trailing slash give one last empty segment, which is accepted.
  while (start <= request_path.size()) {
    auto end = request_path.find('/', start);
    if (end == std::string_view::npos) end = request_path.size();
    auto segment = request_path.substr(start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return std::string(request_path);
}

const AssetEntry* find_asset(AssetTable table, std::string_view request_path) {
  auto path = asset_path_for(request_path);
  if (!path) return nullptr;
  auto it = std::lower_bound(table.begin(), table.end(), std::string_view(*path),
                             [](const AssetEntry& entry, std::string_view key) { return entry.path < key; });
  // lower_bound gives the first entry not less than the key, which may be the end or a different
  // path, so both are ruled out before use.
  if (it == table.end() || it->path != *path) return nullptr;
  return &*it;
}

const AssetEntry* resolve_request(AssetTable table, std::string_view request_path) {
  if (const AssetEntry* hit = find_asset(table, request_path)) return hit;
  auto path = asset_path_for(request_path);
  if (!path) return nullptr;
  // A file missing from these folders must stay a miss; otherwise a request for an old script
  // would be answered with HTML.
  for (std::string_view folder : {"/assets/", "/icons/", "/favicon-frames/"})
    if (path->starts_with(folder)) return nullptr;
  // "/servers/42" ends in "42" and gets the entry document; "/logo.png" has a dot and "/servers/"
  // an empty last segment, so both give nullptr.
  auto last = path->substr(path->rfind('/') + 1);
  if (last.empty() || last.find('.') != std::string::npos) return nullptr;
  return find_asset(table, "/index.html");
}

Result<std::string> decode_asset(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Passed in as the room available and overwritten with the bytes written. A stream that needs
  // more room fails by status; a shorter one is caught by the size comparison.
  std::size_t decoded = out.size();
  auto status =
      BrotliDecoderDecompress(entry.data.size(), reinterpret_cast<const std::uint8_t*>(entry.data.data()),
                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS)
    return Error{"donn\u00e9es Brotli invalides pour " + std::string(entry.path)};
  if (decoded != entry.size)
    return Error{"taille d\u00e9cod\u00e9e inattendue pour " + std::string(entry.path)};
  return out;
}

Result<Unit> check_asset_table(AssetTable table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].path.starts_with('/'))
      return Error{"chemin d'asset invalide : " + std::string(table[i].path)};
    // Strictly less, so duplicate paths are rejected as well as misplaced ones.
    if (i > 0 && !(table[i - 1].path < table[i].path))
      return Error{"table d'assets non tri\u00e9e \u00e0 " + std::string(table[i].path)};
  }
  // Comes after the loop because find_asset relies on the order just proven.
  if (!find_asset(table, "/index.html")) return Error{"table d'assets sans /index.html"};
  return Unit{};
}

std::string_view mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
  }};
  // Looking only at the last segment keeps a dot in a folder name from counting: "/v1.2/readme"
  // has no extension. A name such as ".env", whose only dot comes first, has none either.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext;
  for (char c : name.substr(dot)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [suffix, mime] : kTypes) {
    if (ext == suffix) return mime;
  }
  return "application/octet-stream";
}

}  // namespace lumenwick
