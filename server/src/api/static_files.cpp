#include "api/static_files.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "util/text.h"

namespace lw::api {

namespace {

std::string content_type(const std::string& ext) {
  static const std::pair<const char*, const char*> table[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
  };
  for (const auto& [e, t] : table)
    if (ext == e) return t;
  return "application/octet-stream";
}

// Build output names its hashed files "name-HASH.ext"; only those may be cached for good.
bool is_hashed_asset(std::string_view path) {
  static const std::regex hashed(R"(^/assets/.+[-.][A-Za-z0-9_-]{8,}\.[A-Za-z0-9]+$)");
  return std::regex_match(path.begin(), path.end(), hashed);
}

Response not_found() {
  Response r;
  r.status = 404;
  r.body = "Not found\n";
  r.set_header("Content-Type", "text/plain; charset=utf-8");
  r.set_header("Cache-Control", "no-store");
  return r;
}

Response bad_path() {
  Response r;
  r.status = 400;
  r.body = "Bad path\n";
  r.set_header("Content-Type", "text/plain; charset=utf-8");
  return r;
}

std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool starts_with_dir(std::string_view path, std::string_view dir) {
  return path.substr(0, dir.size()) == dir;
}

Response file_answer(const std::filesystem::path& file, std::string_view url_path, bool head) {
  auto body = read_file(file);
  if (!body) return not_found();
  Response r;
  r.status = 200;
  auto type = content_type(ascii_lower(file.extension().string()));
  r.set_header("Content-Type", type);
  r.set_header("Cache-Control", is_hashed_asset(url_path) ? "public, max-age=31536000, immutable"
                                                          : "no-cache");
  r.set_header("X-Content-Type-Options", "nosniff");
  if (type.rfind("text/html", 0) == 0) {
    r.set_header("X-Frame-Options", "DENY");
    r.set_header("Referrer-Policy", "strict-origin-when-cross-origin");
  }
  if (head) r.set_header("Content-Length", std::to_string(body->size()));
  if (!head) r.body = std::move(*body);
  return r;
}

}  // namespace

Response serve_static(const Request& req, const std::filesystem::path& root) {
  if (req.method != "GET" && req.method != "HEAD") {
    Response r;
    r.status = 405;
    r.set_header("Allow", "GET, HEAD");
    return r;
  }
  bool head = req.method == "HEAD";
  auto decoded = percent_decode(req.path());
  if (!decoded || decoded->empty() || decoded->front() != '/') return bad_path();
  const std::string& path = *decoded;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
    return bad_path();

  // Walk the segments: ".." and "." never resolve, hidden names are never served.
  std::filesystem::path rel;
  std::string last;
  std::size_t i = 1;
  while (i <= path.size()) {
    auto slash = path.find('/', i);
    auto seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (seg == ".." || seg == ".") return bad_path();
    if (!seg.empty() && seg.front() == '.') return not_found();
    if (!seg.empty()) rel /= seg;
    last = seg;
    if (slash == std::string::npos) break;
    i = slash + 1;
  }

  if (path == "/" || rel.empty()) return file_answer(root / "index.html", "/index.html", head);

  std::error_code ec;
  auto file = root / rel;
  if (std::filesystem::is_regular_file(file, ec)) {
    // A symbolic link must not lead out of the folder.
    auto real = std::filesystem::canonical(file, ec);
    auto real_root = std::filesystem::canonical(root, ec);
    if (ec) return not_found();
    auto r = real.string(), rr = real_root.string() + "/";
    if (r.compare(0, rr.size(), rr) != 0) return not_found();
    return file_answer(real, path, head);
  }
  bool names_a_file = last.find('.') != std::string::npos;
  if (starts_with_dir(path, "/assets/") || starts_with_dir(path, "/icons/") || names_a_file)
    return not_found();
  return file_answer(root / "index.html", "/index.html", head);
}

}  // namespace lw::api
