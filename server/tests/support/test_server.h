#pragma once
// The real server, in-process, on 127.0.0.1 with a free port and a fresh data folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/app.h"
#include "cluster/redis_bus.h"
#include "gateway/gateway_hub.h"
#include "gateway/store_policy.h"
#include "net/http_server.h"
#include "net/ws_session.h"
#include "store/database.h"
#include "support/http_client.h"
#include "util/time.h"

namespace lw::test {

// Keeps what would have been mailed, to read codes back.
class RecordingMailer final : public api::Mailer {
 public:
  bool configured() const override { return true; }
  Status send(const std::string& to, const std::string& subject, const std::string& text) override;
  struct Mail {
    std::string to, subject, text;
  };
  std::vector<Mail> sent() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Mail> m_sent;
};

struct TestServerOptions {
  std::function<void(api::Config&)> configure;
  bool with_mail_relay = false;
  // Puts the gateway on the port ("/ws"), with these limits.
  bool with_gateway = false;
  net::WsLimits gateway_limits{};
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();

  HttpClient client() const { return HttpClient(port); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  api::Services& services() { return *m_services; }
  store::Database& db() { return *m_db; }
  RecordingMailer& mail() { return m_mailer; }
  gateway::GatewayHub& hub() { return *m_hub; }
  const std::filesystem::path& dir() const { return m_dir; }

  ManualClock clock;
  unsigned short port = 0;

 private:
  std::filesystem::path m_dir;
  std::unique_ptr<store::Database> m_db;
  RecordingMailer m_mailer;
  api::NoMailer m_no_mailer;
  std::unique_ptr<ClusterState> m_state;
  std::unique_ptr<cluster::RedisBus> m_bus;
  std::unique_ptr<api::Services> m_services;
  std::unique_ptr<gateway::StorePolicy> m_policy;
  std::unique_ptr<gateway::GatewayHub> m_hub;
  std::unique_ptr<net::GatewayContext> m_gateway;
  std::unique_ptr<api::App> m_app;
  std::unique_ptr<net::HttpServer> m_server;
  std::thread m_thread;
};

std::filesystem::path make_temp_dir();

// Registers through the API in non-browser mode; returns the answer (tokens in its body).
nlohmann::json register_user(const HttpClient& c, const std::string& name, const std::string& email,
                             const std::string& password = "motdepasse1");

std::string base32_decode(const std::string& text);

}  // namespace lw::test
