#pragma once
// The whole request pipeline in-process, without a socket: users, communities and invitations
// made through the routes themselves, any route called by method and path, the events routes
// publish, and a loop that makes each database step of a write fail in turn.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/app.h"
#include "api/mailer.h"
#include "api/services.h"
#include "gateway/hub.h"
#include "store/database.h"
#include "util/cluster_state.h"
#include "util/time.h"

namespace lw::test {

struct Published {
  gateway::Audience to;
  std::string type;
  nlohmann::json data;
};

// Keeps every event instead of delivering it. Requests sent from several threads may publish at once.
struct RecordingHub : gateway::Hub {
  std::vector<Published> events;
  std::mutex lock;
  void publish(const gateway::Audience& to, const std::string& type, nlohmann::json data) override;
  void end_session(std::int64_t) override {}
  // The latest event of this type, or null.
  const Published* last(const std::string& type) const;
};

struct Reply {
  int status;
  nlohmann::json body;  // null when the body is empty or not JSON
  api::Response response;
};

// How many rows a successful write adds to a table (0: it changes rows in place, or none).
struct RowChange {
  std::string table;
  std::int64_t added;
};

struct HarnessOptions {
  // Runs on a configuration whose public origin is https://chat.example.org and whose password
  // hashing is cheap.
  std::function<void(api::Config&)> configure;
  api::Mailer* mailer = nullptr;  // none: no relay, codes are answered as dev_code
};

class Harness {
 public:
  struct User {
    std::string id, token;
  };

  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // A request to "/api" + `path` from 127.0.0.1, naming the public origin's host, signed in as
  // `who` when given; change it before send() for anything else.
  api::Request request(const std::string& method, const std::string& path, const User* who = nullptr,
                       const nlohmann::json& body = nullptr) const;
  Reply send(const api::Request& req);
  Reply call(const std::string& method, const std::string& path, const User* who,
             const nlohmann::json& body = nullptr);

  // Registered and signed in; the e-mail defaults to NAME@example.org.
  User make_user(const std::string& name, const std::string& email = {},
                 const std::string& password = "correct horse battery");
  std::string create_server(const User& owner, const std::string& name = "Forge");
  std::string invite(const User& who, const std::string& server, int max_age = 0, int max_uses = 0);
  // Joins through an invitation made by the server's owner.
  void join(const User& who, const std::string& server);
  std::string first_channel(const User& who, const std::string& server);

  std::int64_t count(const std::string& table);
  // Every row of the table as text, in storage order: equal snapshots mean nothing changed.
  std::vector<std::string> rows(const std::string& table);

  // For n = 0, 1, 2, …: the n-th database step from the start of `attempt` fails. Each failed
  // attempt must answer 500, publish nothing and leave every listed table exactly as it was;
  // the first attempt that gets past every step must succeed, and leave each table grown by its
  // `added`. Returns that successful reply.
  Reply expect_all_or_nothing(const std::vector<RowChange>& tables, const std::function<Reply()>& attempt);

  api::Services& services() { return *m_services; }
  api::App& app() { return *m_app; }

 private:
  std::filesystem::path m_dir;

 public:
  ManualClock clock{1'800'000'000'000};
  RecordingHub hub;
  std::unique_ptr<store::Database> db;

 private:
  std::string m_host;
  api::NoMailer m_no_mailer;
  std::unique_ptr<ClusterState> m_state;
  std::unique_ptr<api::Services> m_services;
  std::unique_ptr<api::App> m_app;
  std::map<std::string, User> m_owners;  // server id → the user who created it here
};

}  // namespace lw::test
