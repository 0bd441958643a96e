/*
 * Runs a complete HTTP server on a loopback port, in a thread of its own, for tests that need real
 * sockets. The constructor wires database, services and application, then the optional gateway and
 * its Redis bus, and only then listens and starts the thread, so no request meets a half-built
 * server. The destructor first stops the traffic, then the bus. The helpers below register users
 * and decode base32 text.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include "support/test_cluster.h"
#include "support/test_database.h"

#include <cstdlib>

#include "auth/tokens.h"
#include "net/gateway_install.h"
#include "net/ws_frames.h"

namespace lw::test {

// Mail may be sent from a server thread while the test looks, so both sides take the mutex.
Status RecordingMailer::send(const std::string& to, const std::string& subject, const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_sent.push_back({to, subject, text});
  return Ok{};
}

// Returns a copy, which later mail does not alter.
std::vector<RecordingMailer::Mail> RecordingMailer::sent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

std::filesystem::path make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lw-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

TestServer::TestServer(TestServerOptions options) : clock(SystemClock().now_ms()), m_dir(make_temp_dir()) {
  if (!auth::init_crypto()) throw std::runtime_error("libsodium");
  m_db = open_test_database(m_dir);
  api::Config config;
  // The cheapest argon2id cost: tests check behaviour, not hashing strength.
  config.password_cost = {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  if (options.configure) options.configure(config);
  api::Mailer& mailer = options.with_mail_relay ? static_cast<api::Mailer&>(m_mailer) : m_no_mailer;
  // On Redis, the server is one of a cluster (of one): every event goes through Redis and back.
  m_state = open_test_state();
  // The key is random for each server, unlike the fixed one of Harness, so nothing sealed under
  // one server's key can be opened under another's.
  m_services = std::make_unique<api::Services>(
      config, *m_db, clock, auth::SecretKey::from_bytes(auth::random_bytes(32)), mailer, m_state.get());
  m_app = std::make_unique<api::App>(*m_services);
  m_server = std::make_unique<net::HttpServer>(*m_app, 2, 2);
  if (options.with_gateway) {
    // The order matters: the hub borrows the policy, and the gateway context borrows the hub.
    m_policy = std::make_unique<gateway::StorePolicy>(*m_db);
    m_hub = std::make_unique<gateway::GatewayHub>(*m_policy, clock, net::ws::encode_text);
    m_services->hub = m_hub.get();
    m_gateway = std::make_unique<net::GatewayContext>(
        net::GatewayContext{*m_hub, m_services->tickets, clock, config.allowed_origins, config.public_origin,
                            options.gateway_limits});
    net::install_gateway(*m_server, *m_gateway);
    if (testing_redis()) {
      // A fresh prefix keeps the events of other tests on the same Redis apart from this server's.
      m_bus = std::make_unique<cluster::RedisBus>(test_redis_pool(), fresh_redis_prefix());
      m_hub->set_cluster(m_bus.get());
      auto joined =
          m_bus->start({.message = [this](std::string_view m) { m_hub->on_cluster_message(m); },
                        .gone = [this](const std::vector<std::int64_t>& u) { m_hub->users_gone(u); },
                        .local_users = [this] { return m_hub->local_users(); }});
      if (!joined) throw std::runtime_error(joined.error());
    }
  }
  auto bound = m_server->listen("127.0.0.1", 0);
  if (!bound) throw std::runtime_error(bound.error());
  port = static_cast<unsigned short>(std::stoi(bound->substr(bound->rfind(':') + 1)));
  m_thread = std::thread([this] { m_server->run(false); });
}

// stop() has to come before the join, which waits for run() to return. The server is then
// destroyed while the application it refers to still exists, and the bus is stopped before the
// members its callbacks use go away.
TestServer::~TestServer() {
  m_server->stop();
  m_thread.join();
  m_server.reset();
  if (m_bus) m_bus->stop();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

nlohmann::json register_user(const HttpClient& c, const std::string& name, const std::string& email,
                             const std::string& password) {
  auto r = c.post("/api/auth/register", {{"username", name}, {"email", email}, {"password", password}});
  // A refusal is recorded as a test failure, but the answer is still returned, so its fields may
  // be absent.
  EXPECT_EQ(r.status, 201) << r.body;
  return r.json();
}

// Each character adds five bits, and a byte leaves as soon as eight are waiting. "MY" is 12 then
// 24, so the buffer holds 408 in ten bits; shifted right by two that is 102, the letter f, and the
// two bits left at the end are dropped.
std::string base32_decode(const std::string& text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char ch : text) {
    int v = ch >= 'A' && ch <= 'Z' ? ch - 'A' : ch >= '2' && ch <= '7' ? ch - '2' + 26 : -1;
    // Characters outside A-Z and 2-7 are skipped, padding and lower-case letters included.
    if (v < 0) continue;
    buffer = (buffer << 5) | static_cast<unsigned>(v);
    bits += 5;
    if (bits >= 8) {
      // At most twelve bits are pending here, so the older ones that shift off the top of the
      // buffer have already been written out.
      out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

}  // namespace lw::test
