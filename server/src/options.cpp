/*
 * Turns the argument list into Settings in one pass, then checks and completes them once every
 * argument has been read. Options can therefore come in any order, and the defaults that depend on
 * the data folder are worked out at the end. The mail values start from Environment and are
 * replaced by whatever the command line gives. The first bad argument ends the parse with a Refuse
 * result carrying its message, and a help option ends it with ShowUsage.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>

#include "api/client_address.h"
#include "cluster/redis_client.h"
#include "preview/address_guard.h"
#include "store/postgres_engine.h"

namespace lw::options {
namespace {

// The defaults quoted here are plain text, so a default changed elsewhere has to be changed here
// too.
const char* const k_usage =
    "usage: lumenwick-server --listen ADDRESS:PORT --data DIR [options]\n"
    "  --listen ADDRESS:PORT      e.g. 127.0.0.1:8080; port 0 picks a free port\n"
    "  --data DIR                 database, key and uploads (created when missing)\n"
    "  --database URL             postgresql://… shared by several servers (default: SQLite in DIR)\n"
    "  --redis URL                redis://… or unix:///…: joins the servers sharing it (default: none)\n"
    "  --uploads DIR              uploaded files, a folder every server shares (default: DIR/uploads)\n"
    "  --client-dir DIR           serve the client's files from DIR (browser mode)\n"
    "  --downloads-dir DIR        files offered under /downloads/ (default: downloads/ in the data folder)\n"
    "  --allow-origin ORIGIN      desktop page origin granted CORS; repeatable\n"
    "  --public-origin URL        the address users reach this server at\n"
    "  --access-ttl SECONDS       access token lifetime (default 900)\n"
    "  --refresh-ttl SECONDS      refresh token lifetime (default 2592000)\n"
    "  --secret-key-file FILE     32-byte server key (default DIR/secret.key)\n"
    "  --smtp-url smtp://HOST:PORT  mail relay (default: $LW_SMTP_URL; none: codes as dev_code)\n"
    "  --smtp-from ADDRESS        sender address (default: $LW_SMTP_FROM or lumenwick@localhost)\n"
    "  --email-code-resend SECONDS  wait before a new e-mail code may be asked for (default 60; 0: none)\n"
    "  --login-attempts N         sign-in attempts per address per minute (default 30)\n"
    "  --threads N                network threads (default: number of cores)\n"
    "  --previews-per-minute N    link previews per user per minute (default 30)\n"
    "  --gif-origin URL           GIF search service the pages may call (default "
    "https://tenor.googleapis.com)\n"
    "  --trusted-proxy IP         a proxy whose X-Forwarded-For names the client; repeatable\n"
    "  --max-connections-per-address N  open connections per client address (default 256)\n"
    "  --header-timeout SECONDS   time for a request's header, idle keep-alive included (default 20)\n"
    "  --max-gateway-sockets-per-user N  open gateway sockets per account (default 16)\n"
    "  --preview-allow-address IP a non-public address link previews may fetch (tests); repeatable\n";

// Accepts a decimal number above zero that fills the text to its end: "30" gives 30, while "",
// "30s", "0" and "-5" fail. `out` is written even on failure, so it counts only when the result is
// true.
bool parse_positive(const std::string& text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out > 0;
}

// Starts from a fresh Parsed, so none of the settings gathered before the error reach the caller.
Parsed refuse(std::string why) {
  Parsed p;
  p.action = Parsed::Action::Refuse;
  p.error = std::move(why);
  return p;
}

}  // namespace

const char* usage() { return k_usage; }

// An unset variable leaves its optional empty, while one set to nothing gives an empty string;
// parse() treats the two alike.
Environment Environment::of_process() {
  Environment env;
  if (const char* v = std::getenv("LW_SMTP_URL")) env.smtp_url = v;
  if (const char* v = std::getenv("LW_SMTP_FROM")) env.smtp_from = v;
  return env;
}

// A repeated option replaces its earlier value, except --trusted-proxy, --allow-origin and
// --preview-allow-address, which add to a collection.
Parsed parse(const std::vector<std::string>& args, const Environment& env, unsigned cores) {
  Parsed out;
  Settings& s = out.settings;
  api::Config& config = s.config;
  std::string listen, smtp_url = env.smtp_url.value_or(""), smtp_from = env.smtp_from.value_or("");
  // A core count of 0 still gives one thread.
  long long threads = std::max(1u, cores);
  std::filesystem::path uploads;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options without a value have to be handled before the check for a missing value, or a final
    // "--help" would be refused.
    if (arg == "--help" || arg == "-h") {
      out.action = Parsed::Action::ShowUsage;
      return out;
    }
    // Hidden: end-to-end tests move the server's clock with it; never for a real server.
    if (arg == "--test-clock") {
      s.test_clock = true;
      continue;
    }
    // From here on every option takes a value, so even an unknown name in last place is reported
    // as lacking one. The next argument is taken as it stands, leading dashes included: "--data
    // --threads" names a folder "--threads".
    if (i + 1 >= args.size()) return refuse("missing value after " + arg);
    std::string value = args[++i];
    long long n = 0;
    if (arg == "--listen") {
      listen = value;
    } else if (arg == "--data") {
      s.data = value;
    } else if (arg == "--database") {
      // The address may hold a password: a refusal does not repeat it.
      if (!store::is_postgres_url(value)) return refuse("bad --database (postgresql://USER@HOST/NAME)");
      s.database = value;
    } else if (arg == "--redis") {
      // Refused without repeating the address, which may hold a password.
      auto address = cluster::parse_redis_url(value);
      if (!address) return refuse(address.error());
      // The parsed form served only as a check; the settings keep the text.
      s.redis = value;
    } else if (arg == "--uploads") {
      // An empty path stands for "not given" after the loop, so accepting one here would silently
      // select the default folder.
      if (value.empty()) return refuse("bad --uploads (a folder)");
      uploads = value;
    } else if (arg == "--client-dir") {
      config.client_dir = value;
    } else if (arg == "--downloads-dir") {
      config.downloads_dir = value;
      // Without this mark the default set after the loop would overwrite the folder just stored.
      s.downloads_given = true;
    } else if (arg == "--gif-origin") {
      // The scheme must be https, and spaces, semicolons and quotes are refused. Trailing slashes
      // are dropped afterwards, leaving a bare origin without a path separator.
      if (value.rfind("https://", 0) != 0 || value.find_first_of(" ;'\"") != std::string::npos)
        return refuse("bad --gif-origin " + value + " (https://HOST)");
      while (!value.empty() && value.back() == '/') value.pop_back();
      config.gif_origin = value;
    } else if (arg == "--max-connections-per-address") {
      if (!parse_positive(value, n)) return refuse("bad --max-connections-per-address " + value);
      config.max_connections_per_address = static_cast<std::size_t>(n);
    } else if (arg == "--header-timeout") {
      // At most an hour; 20 seconds are stored as 20000 ms.
      if (!parse_positive(value, n) || n > 3600) return refuse("bad --header-timeout " + value);
      config.header_timeout_ms = n * 1000;
    } else if (arg == "--max-gateway-sockets-per-user") {
      if (!parse_positive(value, n)) return refuse("bad --max-gateway-sockets-per-user " + value);
      s.gateway_limits.max_sockets_per_user = static_cast<std::size_t>(n);
    } else if (arg == "--trusted-proxy") {
      auto ip = api::normal_ip(value);
      if (!ip) return refuse("bad --trusted-proxy " + value + " (an IP address)");
      // Stores the form normal_ip returned, not the spelling typed.
      config.trusted_proxies.push_back(*ip);
    } else if (arg == "--allow-origin") {
      config.allowed_origins.push_back(value);
    } else if (arg == "--public-origin") {
      while (!value.empty() && value.back() == '/') value.pop_back();
      config.public_origin = value;
    } else if (arg == "--access-ttl") {
      if (!parse_positive(value, n)) return refuse("bad --access-ttl " + value);
      // Lifetimes are given in seconds but kept in milliseconds: 900 becomes 900000.
      config.access_ttl_ms = n * 1000;
    } else if (arg == "--refresh-ttl") {
      if (!parse_positive(value, n)) return refuse("bad --refresh-ttl " + value);
      config.refresh_ttl_ms = n * 1000;
    } else if (arg == "--secret-key-file") {
      s.key_file = value;
    } else if (arg == "--smtp-url") {
      smtp_url = value;
    } else if (arg == "--smtp-from") {
      smtp_from = value;
    } else if (arg == "--email-code-resend") {
      // Zero is valid here and means no wait. parse_positive refuses it, so it is compared as
      // text, and "00" is still refused.
      if (!parse_positive(value, n) && value != "0") return refuse("bad --email-code-resend " + value);
      config.email_code_resend_ms = value == "0" ? 0 : n * 1000;
    } else if (arg == "--login-attempts") {
      if (!parse_positive(value, n)) return refuse("bad --login-attempts " + value);
      config.ip_attempts = static_cast<int>(n);
    } else if (arg == "--previews-per-minute") {
      if (!parse_positive(value, n)) return refuse("bad --previews-per-minute " + value);
      config.previews_per_minute = static_cast<int>(n);
    } else if (arg == "--preview-allow-address") {
      // Host names are refused; an accepted address is stored in its canonical form.
      if (!preview::is_ip_literal(value)) return refuse("bad --preview-allow-address " + value);
      config.preview_allowed_addresses.insert(preview::canonical_address(value));
    } else if (arg == "--threads") {
      if (!parse_positive(value, n)) return refuse("bad --threads " + value);
      threads = n;
    } else {
      return refuse("unknown option " + arg);
    }
  }
  // Can only be judged after the loop. An option given with an empty value counts as missing.
  if (listen.empty() || s.data.empty()) return refuse("--listen and --data are required");
  // Servers that share events but not their data would hand each other's ids to the wrong people.
  if (!s.redis.empty() && s.database.empty())
    return refuse("--redis needs --database: the servers sharing a Redis share one PostgreSQL");
  // The last colon separates the port, because an IPv6 address has colons of its own: "[::1]:8080"
  // splits into "[::1]" and "8080".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return refuse("bad --listen " + listen);
  {
    auto p = listen.substr(colon + 1);
    char* end = nullptr;
    long long port = std::strtoll(p.c_str(), &end, 10);
    // Parsed apart from parse_positive because port 0 is allowed. An empty port, trailing
    // characters as in "8080x", and anything above 65535 are refused.
    if (p.empty() || *end || port < 0 || port > 65535) return refuse("bad --listen " + listen);
    s.port = static_cast<unsigned short>(port);
  }
  s.host = listen.substr(0, colon);
  // "[::1]" becomes "::1"; the size test leaves a bare "[]" as it is.
  if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']')
    s.host = s.host.substr(1, s.host.size() - 2);

  // These defaults need the final data folder: with --data /srv/lw they are /srv/lw/downloads,
  // /srv/lw/uploads and /srv/lw/secret.key.
  if (!s.downloads_given) config.downloads_dir = s.data / "downloads";
  config.uploads_dir = uploads.empty() ? s.data / "uploads" : uploads;
  if (s.key_file.empty()) s.key_file = s.data / "secret.key";
  s.threads = static_cast<int>(threads);
  // An empty address leaves smtp unset and the sender unused, so --smtp-url "" turns off a relay
  // named in the environment.
  if (!smtp_url.empty()) {
    s.smtp = net::parse_smtp_url(smtp_url);
    if (!s.smtp) return refuse("bad SMTP address " + smtp_url + " (smtp://HOST:PORT)");
    // An empty sender keeps the one parse_smtp_url put in the settings.
    if (!smtp_from.empty()) s.smtp->from = smtp_from;
  }
  return out;
}

}  // namespace lw::options
