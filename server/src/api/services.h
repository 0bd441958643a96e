#pragma once
// Everything a handler may use. Built once by main (or by a test) and shared by all requests.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "api/mailer.h"
#include "auth/login_throttle.h"
#include "auth/password.h"
#include "auth/rate_limiter.h"
#include "auth/secret_key.h"
#include "gateway/hub.h"
#include "gateway/tickets.h"
#include "preview/address_guard.h"
#include "preview/page_fetcher.h"
#include "preview/preview_cache.h"
#include "store/database.h"
#include "util/cluster_state.h"
#include "util/time.h"

namespace lw::api {

struct Config {
  std::string public_origin;                 // e.g. "https://chat.example.org"; may be empty
  std::vector<std::string> allowed_origins;  // desktop mode: CORS with credentials
  std::filesystem::path client_dir;          // browser mode files; empty: none served
  std::filesystem::path downloads_dir;       // files under "/downloads/"; empty: none served
  std::filesystem::path uploads_dir;         // message attachments; empty: uploads refused
  // The GIF search service the client's pages may call (content security policy).
  std::string gif_origin = "https://tenor.googleapis.com";
  // Proxies whose X-Forwarded-For names the client (normal_ip form); their own connections are
  // not counted against the per-address cap.
  std::vector<std::string> trusted_proxies;
  // Connections one client address may hold open at once, gateway sockets included.
  std::size_t max_connections_per_address = 256;
  // A request's header must have arrived this long after the server starts waiting for it
  // (an idle kept-alive connection waits the same), and its body this long after the header.
  std::int64_t header_timeout_ms = 20 * 1000;
  std::int64_t body_timeout_ms = 60 * 1000;
  std::int64_t access_ttl_ms = 15 * 60 * 1000;
  std::int64_t refresh_ttl_ms = 30LL * 24 * 3600 * 1000;
  // A second tab refreshing with the same token this soon after a rotation gets the same pair.
  std::int64_t refresh_grace_ms = 10 * 1000;
  // Sign-in, registration and code attempts per client address.
  int ip_attempts = 30;
  std::int64_t ip_window_ms = 60 * 1000;
  // A new e-mail code may be asked for this long after the previous one was issued.
  std::int64_t email_code_resend_ms = 60 * 1000;
  // Failed password or code attempts per account.
  int account_failures = 10;
  std::int64_t account_window_ms = 15 * 60 * 1000;
  // Failed sign-ins on one account from one address before that address is refused.
  int address_failures = 10;
  auth::PasswordCost password_cost = auth::default_password_cost();
  // Link previews fetched per user and minute.
  int previews_per_minute = 30;
  // Non-public addresses the preview fetcher may reach anyway: for tests on loopback only.
  std::set<std::string> preview_allowed_addresses;
};

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
};

// New pairs handed out by recent rotations, keyed by the hash of the refresh token they replaced.
// Kept in the cluster's state, sealed with a key of the server's own, so that the state (Redis,
// its dump files) never holds a usable token.
class RefreshGrace {
 public:
  RefreshGrace(ClusterState& state, std::string seal_key) : m_state(state), m_key(std::move(seal_key)) {}
  void put(const std::string& old_hash, const TokenPair& pair, std::int64_t now_ms, std::int64_t ttl_ms);
  std::optional<TokenPair> get(const std::string& old_hash, std::int64_t now_ms);
  void erase(const std::string& old_hash);

 private:
  ClusterState& m_state;
  const std::string m_key;
};

class Services {
 public:
  // `shared`: the cluster's state when several servers run; none: this server's own memory.
  Services(Config config, store::Database& db, const Clock& clock, auth::SecretKey key, Mailer& mailer,
           ClusterState* shared = nullptr)
      : config(std::move(config)),
        db(db),
        clock(clock),
        key(std::move(key)),
        mailer(mailer),
        m_own_state(shared ? nullptr : std::make_unique<LocalClusterState>()),
        state(shared ? *shared : *m_own_state),
        ip_limiter(clock, state, "ip", this->config.ip_attempts, this->config.ip_window_ms),
        account_limiter(clock, state, "account", this->config.account_failures,
                        this->config.account_window_ms),
        login_throttle(clock, state,
                       {.address_failures = this->config.address_failures,
                        .account_failures = this->config.account_failures,
                        .window_ms = this->config.account_window_ms}),
        grace(state, this->key.derive("lumenwick refresh grace v1")),
        code_key(this->key.derive("lumenwick codes v1")),
        tickets(state),
        preview_limiter(clock, state, "previews", this->config.previews_per_minute, 60 * 1000),
        preview_guard(this->config.preview_allowed_addresses) {}

  const Config config;
  store::Database& db;
  const Clock& clock;
  const auth::SecretKey key;
  Mailer& mailer;

 private:
  std::unique_ptr<LocalClusterState> m_own_state;

 public:
  ClusterState& state;
  auth::RateLimiter ip_limiter;
  auth::RateLimiter account_limiter;
  auth::LoginThrottle login_throttle;
  RefreshGrace grace;
  const std::string code_key;  // keys the hashes of recovery and e-mail codes
  gateway::Hub* hub = nullptr;
  gateway::TicketBook tickets;  // single-use admissions to "/ws"
  auth::RateLimiter preview_limiter;
  const preview::AddressGuard preview_guard;
  preview::PreviewCache previews;
  preview::PageFetcher* page_fetcher = nullptr;  // none: previews answer 503
  std::atomic<std::int64_t> last_cleanup_ms{0};
  // Set by --test-clock only: the clock POST "/test/clock" moves.
  OffsetClock* test_clock = nullptr;
};

}  // namespace lw::api
