// lumenwick-server: REST interface, gateway and browser-mode client files, on one port.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/app.h"
#include "auth/tokens.h"
#include "cluster/redis_bus.h"
#include "cluster/redis_state.h"
#include "gateway/gateway_hub.h"
#include "gateway/store_policy.h"
#include "net/gateway_install.h"
#include "net/http_server.h"
#include "net/page_fetcher.h"
#include "net/smtp_mailer.h"
#include "net/ws_frames.h"
#include "options.h"
#include "store/database.h"
#include "util/ids.h"

namespace {

int usage_error(const std::string& what) {
  std::fprintf(stderr, "lumenwick-server: %s\n%s", what.c_str(), lw::options::usage());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed =
      lw::options::parse(std::vector<std::string>(argv + 1, argv + argc),
                         lw::options::Environment::of_process(), std::thread::hardware_concurrency());
  if (parsed.action == lw::options::Parsed::Action::ShowUsage) {
    std::fputs(lw::options::usage(), stdout);
    return 0;
  }
  if (parsed.action == lw::options::Parsed::Action::Refuse) return usage_error(parsed.error);
  auto& opts = parsed.settings;
  auto& config = opts.config;
  const auto& data = opts.data;

  if (!lw::auth::init_crypto()) {
    std::fprintf(stderr, "lumenwick-server: libsodium failed to start\n");
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec) {
    std::fprintf(stderr, "lumenwick-server: cannot create %s: %s\n", data.c_str(), ec.message().c_str());
    return 1;
  }
  std::filesystem::create_directories(config.uploads_dir, ec);
  if (ec) {
    std::fprintf(stderr, "lumenwick-server: cannot create %s: %s\n", config.uploads_dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  if (!opts.downloads_given) std::filesystem::create_directories(config.downloads_dir, ec);
  // Every connection is a descriptor: the default soft limit (often 1024) is far too low.
  lw::net::raise_open_file_limit();

  auto db = opts.database.empty() ? lw::store::Database::open(std::filesystem::path(data) / "lumenwick.db")
                                  : lw::store::Database::open_postgres(opts.database);
  if (!db) {
    std::fprintf(stderr, "lumenwick-server: %s\n", db.error().c_str());
    return 1;
  }
  auto node = (*db)->claim_node_number();
  if (!node) {
    std::fprintf(stderr, "lumenwick-server: %s\n", node.error().c_str());
    return 1;
  }
  if (*node) lw::set_id_node(**node);
  auto key = lw::auth::SecretKey::load_or_create(opts.key_file);
  if (!key) {
    std::fprintf(stderr, "lumenwick-server: %s\n", key.error().c_str());
    return 1;
  }

  lw::api::NoMailer no_mail;
  std::unique_ptr<lw::net::SmtpMailer> smtp;
  if (opts.smtp) smtp = std::make_unique<lw::net::SmtpMailer>(*opts.smtp);
  lw::api::Mailer& mailer = smtp ? static_cast<lw::api::Mailer&>(*smtp) : no_mail;

  // With Redis, this server is one of several: they share events, presence and short-lived state.
  std::unique_ptr<lw::cluster::RedisPool> redis;
  std::unique_ptr<lw::cluster::RedisBus> bus;
  std::unique_ptr<lw::cluster::RedisClusterState> shared;
  if (!opts.redis.empty()) {
    redis = std::make_unique<lw::cluster::RedisPool>(*lw::cluster::parse_redis_url(opts.redis),
                                                     static_cast<std::size_t>(opts.threads) + 4);
    bus = std::make_unique<lw::cluster::RedisBus>(*redis, "lw:");
    shared = std::make_unique<lw::cluster::RedisClusterState>(*redis, "lw:", bus->node_id());
  }

  lw::OffsetClock clock;
  lw::api::Services services(config, **db, clock, std::move(*key), mailer, shared.get());
  if (opts.test_clock) services.test_clock = &clock;
  lw::gateway::StorePolicy policy(**db);
  lw::gateway::GatewayHub hub(policy, clock, lw::net::ws::encode_text);
  services.hub = &hub;
  lw::net::NetworkPageFetcher page_fetcher({services.preview_guard});
  services.page_fetcher = &page_fetcher;
  lw::api::App app(services);
  // Password hashing is the costly step; at most two run at once, each using 64 MiB.
  // Declared before the server: its connections refer to it until the server is gone.
  lw::net::GatewayContext gateway{
      hub, services.tickets, clock, config.allowed_origins, config.public_origin, opts.gateway_limits};
  lw::net::HttpServer server(app, opts.threads, 2);
  lw::net::install_gateway(server, gateway);
  if (bus) {
    hub.set_cluster(bus.get());
    auto joined =
        bus->start({.message = [&hub](std::string_view m) { hub.on_cluster_message(m); },
                    .gone = [&hub](const std::vector<std::int64_t>& users) { hub.users_gone(users); },
                    .local_users = [&hub] { return hub.local_users(); }});
    if (!joined) {
      std::fprintf(stderr, "lumenwick-server: %s\n", joined.error().c_str());
      return 1;
    }
  }
  // What fell due while no server ran (scheduled messages, expiries) goes before the first request.
  if (services.state.hold_lease("tasks", clock.now_ms(), 75 * 1000)) app.run_startup_tasks();
  auto bound = server.listen(opts.host, opts.port);
  if (!bound) {
    std::fprintf(stderr, "lumenwick-server: %s\n", bound.error().c_str());
    return 1;
  }
  // Expired files, abandoned pending messages, ended timeouts: in a cluster, on one server at a
  // time; the lease outlives two ticks, so another takes over when its holder dies.
  server.every(std::chrono::seconds(30), [&app, &services, &clock] {
    if (services.state.hold_lease("tasks", clock.now_ms(), 75 * 1000)) app.run_tasks();
  });
  // Scheduled messages and expiries at their second.
  server.every(std::chrono::seconds(1), [&app, &services, &clock] {
    if (services.state.hold_lease("tasks", clock.now_ms(), 75 * 1000)) app.run_frequent_tasks();
  });
  server.stop_on_signals();
  std::printf("Listening on http://%s\n", bound->c_str());
  std::fflush(stdout);
  server.run(true);
  if (bus) bus->stop();
  return 0;
}
