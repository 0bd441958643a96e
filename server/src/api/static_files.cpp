/*
 * Serves the client's files and the downloads, to GET and HEAD only. Both entry points decode the
 * URL path once and give it to the same lookup, which decides what may be reached under a folder.
 * They differ in what follows: an unknown client address may get index.html so that the page can
 * handle it, while an unknown download gets an error page. Client files are read into memory,
 * whereas a download is handed on as a path. The policy that limits what the client page may load
 * is built here too.
 */
#include "api/static_files.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>

#include "util/text.h"

namespace lw::api {

namespace {

// Expects the extension in lower case with its dot. An unknown one gets the generic binary type,
// and as file_answer also sends nosniff, browsers will not guess another.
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
  // Wants at least 8 hash characters between a "-" or "." and the extension:
  // "/assets/index-Bk3x9QaZ.js" matches, "/assets/logo.png" does not. It is static because
  // compiling a regex is slow.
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

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool starts_with_dir(std::string_view path, std::string_view dir) {
  return path.substr(0, dir.size()) == dir;
}

// url_path is used only to choose the caching. Hashed names may be kept for a year, as new content
// gets a new name; index.html is "no-cache", so browsers check it again and learn the new names
// after an update.
Response file_answer(const std::filesystem::path& file, std::string_view url_path, bool head) {
  auto body = read_file(file);
  if (!body) return not_found();
  Response r;
  r.status = 200;
  auto type = content_type(ascii_lower(file.extension().string()));
  r.set_header("Content-Type", type);
  r.set_header("Cache-Control",
               is_hashed_asset(url_path) ? "public, max-age=31536000, immutable" : "no-cache");
  r.set_header("X-Content-Type-Options", "nosniff");
  if (type.rfind("text/html", 0) == 0) {
    r.set_header("X-Frame-Options", "DENY");
    r.set_header("Referrer-Policy", "strict-origin-when-cross-origin");
  }
  // HEAD has no body to measure, so the length a GET would have sent is stated here.
  if (head) r.set_header("Content-Length", std::to_string(body->size()));
  if (!head) r.body = std::move(*body);
  return r;
}

Response only_get_and_head() {
  Response r;
  r.status = 405;
  r.set_header("Allow", "GET, HEAD");
  return r;
}

// What a decoded URL path ("/a/b.js") names under a folder.
struct Lookup {
  // Root means the path holds no name at all, as in "/" or "//". Missing also covers folders,
  // hidden names and links that lead outside, so these look the same as a file that does not
  // exist.
  enum class Kind { File, Root, Missing, BadPath } kind;
  std::filesystem::path file;  // the real path of a file
  std::string last;            // the last segment, for a missing one
};

Lookup look_up(const std::filesystem::path& root, const std::string& path) {
  // The path arrives already decoded, so an escaped "%2e%2e" is seen as ".." by the walk below. A
  // NUL would cut the name short in system calls, and a backslash is a separator on Windows.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos)
    return {Lookup::Kind::BadPath, {}, {}};
  // Walk the segments: ".." and "." never resolve, hidden names are never served.
  std::filesystem::path rel;
  std::string last;
  std::size_t i = 1;
  // "<=" lets the empty segment after a trailing slash through: "/a//b/" yields "a", "", "b" and
  // "", so rel becomes "a/b" and last ends up empty. It also keeps substr within its bounds.
  while (i <= path.size()) {
    auto slash = path.find('/', i);
    auto seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (seg == ".." || seg == ".") return {Lookup::Kind::BadPath, {}, {}};
    if (!seg.empty() && seg.front() == '.') return {Lookup::Kind::Missing, {}, seg};
    if (!seg.empty()) rel /= seg;
    last = seg;
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  if (rel.empty()) return {Lookup::Kind::Root, {}, {}};
  std::error_code ec;
  auto file = root / rel;
  if (!std::filesystem::is_regular_file(file, ec)) return {Lookup::Kind::Missing, {}, last};
  // A symbolic link must not lead out of the folder.
  auto real = std::filesystem::canonical(file, ec);
  // This call overwrites ec. If the first one failed, real is empty and is turned down by the
  // prefix test below.
  auto real_root = std::filesystem::canonical(root, ec);
  if (ec) return {Lookup::Kind::Missing, {}, last};
  // The added "/" keeps a sibling folder out: "/srv/client-old/x" begins with "/srv/client" but
  // not with "/srv/client/".
  auto r = real.string(), rr = real_root.string() + "/";
  if (r.compare(0, rr.size(), rr) != 0) return {Lookup::Kind::Missing, {}, last};
  return {Lookup::Kind::File, real, last};
}

Response missing_download() {
  Response r;
  r.status = 404;
  r.body =
      "<!doctype html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Fichier introuvable — Lumenwick</title>\n"
      "<style>body{margin:0;min-height:100vh;display:grid;place-items:center;background:#1e1b2e;color:#"
      "ece9f6;"
      "font:16px/1.5 system-ui,sans-serif}main{max-width:32rem;padding:2rem;text-align:center}"
      "h1{font-size:1.5rem;margin:0 0 .75rem}a{color:#b9a8ff}</style>\n</head>\n<body>\n<main>\n"
      "<h1>Fichier introuvable</h1>\n"
      "<p>Ce téléchargement n'est pas disponible sur ce serveur pour le moment.</p>\n"
      "<p><a href=\"/\">Retour à l'accueil</a></p>\n</main>\n</body>\n</html>\n";
  r.set_header("Content-Type", "text/html; charset=utf-8");
  // Not stored, so a retry after the file has been put in place reaches the server.
  r.set_header("Cache-Control", "no-store");
  r.set_header("X-Content-Type-Options", "nosniff");
  r.set_header("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
               "frame-ancestors 'none'");
  return r;
}

// The file's name for the browser to save it under: plain ASCII in `filename`, the exact name
// in `filename*` (RFC 6266).
std::string attachment_header(const std::string& name) {
  std::string ascii, encoded;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char ch : name) {
    // Quotes, backslashes and control characters would break the quoted string or the header, so
    // each such byte becomes "_". As é is two bytes in UTF-8, "été.zip" gives "__t__.zip" here and
    // "%C3%A9t%C3%A9.zip" in the encoded form.
    bool plain = ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\' && ch != ';' && ch != '%';
    ascii += plain ? static_cast<char>(ch) : '_';
    if (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_') {
      encoded += static_cast<char>(ch);
    } else {
      encoded += '%';
      encoded += hex[ch >> 4];
      encoded += hex[ch & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace

Response serve_static(const Request& req, const std::filesystem::path& root) {
  if (req.method != "GET" && req.method != "HEAD") return only_get_and_head();
  bool head = req.method == "HEAD";
  auto decoded = percent_decode(req.path());
  if (!decoded) return bad_path();
  const std::string& path = *decoded;
  auto found = look_up(root, path);
  switch (found.kind) {
    case Lookup::Kind::BadPath:
      return bad_path();
    case Lookup::Kind::Root:
      return file_answer(root / "index.html", "/index.html", head);
    case Lookup::Kind::File:
      return file_answer(found.file, path, head);
    case Lookup::Kind::Missing:
      break;
  }
  // "/channels/12" has no dot in its last segment and gets the page with a 200. A missing
  // "/app.js" must be a 404, since HTML sent in place of a script would only fail later in the
  // browser.
  bool names_a_file = found.last.find('.') != std::string::npos;
  if (starts_with_dir(path, "/assets/") || starts_with_dir(path, "/icons/") || names_a_file)
    return not_found();
  return file_answer(root / "index.html", "/index.html", head);
}

Response serve_download(const Request& req, const std::filesystem::path& root) {
  if (req.method != "GET" && req.method != "HEAD") return only_get_and_head();
  auto decoded = percent_decode(req.path());
  constexpr std::string_view prefix = "/downloads";
  // The prefix has no closing slash: "/downloads/a.zip" leaves "/a.zip" for the lookup, while
  // "/downloadsx" leaves "x", which look_up refuses for lack of a leading slash.
  if (!decoded || root.empty() || decoded->substr(0, prefix.size()) != prefix) return missing_download();
  auto found = look_up(root, decoded->substr(prefix.size()));
  if (found.kind != Lookup::Kind::File) return missing_download();
  std::error_code ec;
  // Asked for GET as well, so a file that vanished since the lookup still gets the error page.
  auto size = std::filesystem::file_size(found.file, ec);
  if (ec) return missing_download();
  Response r;
  r.status = 200;
  r.set_header("Content-Type", "application/octet-stream");
  // The name is that of the real file: a link "latest.zip" pointing to "app-2.zip" is saved as
  // "app-2.zip".
  r.set_header("Content-Disposition", attachment_header(found.file.filename().string()));
  r.set_header("X-Content-Type-Options", "nosniff");
  r.set_header("Cache-Control", "no-cache");
  // For GET only the path is set, so a large download is not loaded into memory here.
  if (req.method == "HEAD")
    r.set_header("Content-Length", std::to_string(size));
  else
    r.file = found.file;
  return r;
}

std::string client_page_policy(std::string_view host, std::string_view gif_origin) {
  // The desktop program's policy with this server as the service. The gateway is named by
  // scheme as well, for browsers whose 'self' does not cover WebSockets.
  const std::string h(host);
  std::string policy;
  policy += "default-src 'self'; ";
  policy += "img-src 'self' data: blob: https:; ";
  policy += "media-src 'self' blob: mediastream:; ";
  policy += "style-src 'self' 'unsafe-inline'; ";
  policy += "script-src 'self' 'unsafe-inline'; ";
  // Both schemes are listed because the function is not told whether the page came over http or
  // https. The host must include any port, as a source without one matches only the default port.
  policy += "connect-src 'self' ws://" + h + " wss://" + h + " " + std::string(gif_origin) + "; ";
  policy += "worker-src 'self' blob:; ";
  policy += "frame-src 'none'; ";
  // Beyond the desktop program's: a header can also forbid framing, plugins and <base>.
  policy += "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
  return policy;
}

}  // namespace lw::api
