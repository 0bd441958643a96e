// lumenwick-server: REST interface, gateway and browser-mode client files, on one port.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "api/app.h"
#include "auth/tokens.h"
#include "gateway/gateway_hub.h"
#include "gateway/store_policy.h"
#include "net/gateway_install.h"
#include "net/http_server.h"
#include "net/page_fetcher.h"
#include "net/smtp_mailer.h"
#include "net/ws_frames.h"
#include "store/database.h"

namespace {

const char* const k_usage =
    "usage: lumenwick-server --listen ADDRESS:PORT --data DIR [options]\n"
    "  --listen ADDRESS:PORT      e.g. 127.0.0.1:8080; port 0 picks a free port\n"
    "  --data DIR                 database, key and uploads (created when missing)\n"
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
    "  --gif-origin URL           GIF search service the pages may call (default https://tenor.googleapis.com)\n"
    "  --max-connections-per-address N  open connections per client address (default 256)\n"
    "  --header-timeout SECONDS   time for a request's header, idle keep-alive included (default 20)\n"
    "  --max-gateway-sockets-per-user N  open gateway sockets per account (default 16)\n"
    "  --preview-allow-address IP a non-public address link previews may fetch (tests); repeatable\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "lumenwick-server: %s\n%s", what.c_str(), k_usage);
  return 2;
}

bool parse_positive(const std::string& text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  lw::api::Config config;
  std::string listen, data, key_file, smtp_url, smtp_from;
  if (const char* env = std::getenv("LW_SMTP_URL")) smtp_url = env;
  if (const char* env = std::getenv("LW_SMTP_FROM")) smtp_from = env;
  long long threads = std::max(1u, std::thread::hardware_concurrency());
  lw::net::WsLimits gateway_limits;
  bool downloads_given = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(k_usage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return usage_error("missing value after " + arg);
    std::string value = argv[++i];
    long long n = 0;
    if (arg == "--listen") {
      listen = value;
    } else if (arg == "--data") {
      data = value;
    } else if (arg == "--client-dir") {
      config.client_dir = value;
    } else if (arg == "--downloads-dir") {
      config.downloads_dir = value;
      downloads_given = true;
    } else if (arg == "--gif-origin") {
      if (value.rfind("https://", 0) != 0 || value.find_first_of(" ;'\"") != std::string::npos)
        return usage_error("bad --gif-origin " + value + " (https://HOST)");
      while (!value.empty() && value.back() == '/') value.pop_back();
      config.gif_origin = value;
    } else if (arg == "--max-connections-per-address") {
      if (!parse_positive(value, n)) return usage_error("bad --max-connections-per-address " + value);
      config.max_connections_per_address = static_cast<std::size_t>(n);
    } else if (arg == "--header-timeout") {
      if (!parse_positive(value, n) || n > 3600) return usage_error("bad --header-timeout " + value);
      config.header_timeout_ms = n * 1000;
    } else if (arg == "--max-gateway-sockets-per-user") {
      if (!parse_positive(value, n)) return usage_error("bad --max-gateway-sockets-per-user " + value);
      gateway_limits.max_sockets_per_user = static_cast<std::size_t>(n);
    } else if (arg == "--allow-origin") {
      config.allowed_origins.push_back(value);
    } else if (arg == "--public-origin") {
      while (!value.empty() && value.back() == '/') value.pop_back();
      config.public_origin = value;
    } else if (arg == "--access-ttl") {
      if (!parse_positive(value, n)) return usage_error("bad --access-ttl " + value);
      config.access_ttl_ms = n * 1000;
    } else if (arg == "--refresh-ttl") {
      if (!parse_positive(value, n)) return usage_error("bad --refresh-ttl " + value);
      config.refresh_ttl_ms = n * 1000;
    } else if (arg == "--secret-key-file") {
      key_file = value;
    } else if (arg == "--smtp-url") {
      smtp_url = value;
    } else if (arg == "--smtp-from") {
      smtp_from = value;
    } else if (arg == "--email-code-resend") {
      if (!parse_positive(value, n) && value != "0") return usage_error("bad --email-code-resend " + value);
      config.email_code_resend_ms = value == "0" ? 0 : n * 1000;
    } else if (arg == "--login-attempts") {
      if (!parse_positive(value, n)) return usage_error("bad --login-attempts " + value);
      config.ip_attempts = static_cast<int>(n);
    } else if (arg == "--previews-per-minute") {
      if (!parse_positive(value, n)) return usage_error("bad --previews-per-minute " + value);
      config.previews_per_minute = static_cast<int>(n);
    } else if (arg == "--preview-allow-address") {
      if (!lw::preview::is_ip_literal(value)) return usage_error("bad --preview-allow-address " + value);
      config.preview_allowed_addresses.insert(lw::preview::canonical_address(value));
    } else if (arg == "--threads") {
      if (!parse_positive(value, n)) return usage_error("bad --threads " + value);
      threads = n;
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  if (listen.empty() || data.empty()) return usage_error("--listen and --data are required");
  auto colon = listen.rfind(':');
  long long port = -1;
  if (colon == std::string::npos) return usage_error("bad --listen " + listen);
  {
    auto p = listen.substr(colon + 1);
    char* end = nullptr;
    port = std::strtoll(p.c_str(), &end, 10);
    if (p.empty() || *end || port < 0 || port > 65535) return usage_error("bad --listen " + listen);
  }
  auto host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  if (!lw::auth::init_crypto()) {
    std::fprintf(stderr, "lumenwick-server: libsodium failed to start\n");
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec) {
    std::fprintf(stderr, "lumenwick-server: cannot create %s: %s\n", data.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::filesystem::create_directories(std::filesystem::path(data) / "uploads", ec);
  if (!downloads_given) {
    config.downloads_dir = std::filesystem::path(data) / "downloads";
    std::filesystem::create_directories(config.downloads_dir, ec);
  }
  // Every connection is a descriptor: the default soft limit (often 1024) is far too low.
  lw::net::raise_open_file_limit();

  auto db = lw::store::Database::open(std::filesystem::path(data) / "lumenwick.db");
  if (!db) {
    std::fprintf(stderr, "lumenwick-server: %s\n", db.error().c_str());
    return 1;
  }
  auto key = lw::auth::SecretKey::load_or_create(
      key_file.empty() ? std::filesystem::path(data) / "secret.key" : std::filesystem::path(key_file));
  if (!key) {
    std::fprintf(stderr, "lumenwick-server: %s\n", key.error().c_str());
    return 1;
  }

  lw::api::NoMailer no_mail;
  std::unique_ptr<lw::net::SmtpMailer> smtp;
  if (!smtp_url.empty()) {
    auto settings = lw::net::parse_smtp_url(smtp_url);
    if (!settings) return usage_error("bad SMTP address " + smtp_url + " (smtp://HOST:PORT)");
    if (!smtp_from.empty()) settings->from = smtp_from;
    smtp = std::make_unique<lw::net::SmtpMailer>(*settings);
  }
  lw::api::Mailer& mailer = smtp ? static_cast<lw::api::Mailer&>(*smtp) : no_mail;

  lw::SystemClock clock;
  lw::api::Services services(config, **db, clock, std::move(*key), mailer);
  lw::gateway::StorePolicy policy(**db);
  lw::gateway::GatewayHub hub(policy, clock, lw::net::ws::encode_text);
  services.hub = &hub;
  lw::net::NetworkPageFetcher page_fetcher({services.preview_guard});
  services.page_fetcher = &page_fetcher;
  lw::api::App app(services);
  // Password hashing is the costly step; at most two run at once, each using 64 MiB.
  // Declared before the server: its connections refer to it until the server is gone.
  lw::net::GatewayContext gateway{hub, services.tickets, clock, config.allowed_origins, gateway_limits};
  lw::net::HttpServer server(app, static_cast<int>(threads), 2);
  lw::net::install_gateway(server, gateway);
  auto bound = server.listen(host, static_cast<unsigned short>(port));
  if (!bound) {
    std::fprintf(stderr, "lumenwick-server: %s\n", bound.error().c_str());
    return 1;
  }
  server.stop_on_signals();
  std::printf("Listening on http://%s\n", bound->c_str());
  std::fflush(stdout);
  server.run(true);
  return 0;
}
