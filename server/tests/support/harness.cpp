/*
 * Drives the API application with hand-built requests over a throw-away database in a temporary
 * folder. The constructor builds folder, database, shared state, services and application in that
 * order, and the destructor releases the users of the database before the database itself. Helpers
 * such as make_user and join go through call(), which builds a request and hands it to send(), so
 * the routes do the work that sets a test up. Text snapshots from rows() let expect_all_or_nothing
 * prove that a failed write left its tables alone.
 */
#include "support/harness.h"

#include "support/test_cluster.h"
#include "support/test_database.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <stdexcept>

#include "auth/secret_key.h"
#include "auth/tokens.h"

namespace lw::test {

using nlohmann::json;

// Readers such as last() take no lock, so look at the events once the publishing requests have
// returned.
void RecordingHub::publish(const gateway::Audience& to, const std::string& type, json data) {
  std::lock_guard hold(lock);
  events.push_back({to, type, std::move(data)});
}

// The pointer leads into the events vector, and a later publish may reallocate it: copy what is
// needed before sending another request.
const Published* RecordingHub::last(const std::string& type) const {
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->type == type) return &*it;
  return nullptr;
}

namespace {

std::filesystem::path fresh_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lw-harness-XXXXXX").string();
  // mkdtemp replaces the six X in place, hence a writable string of our own.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// The public origin without its scheme, as a browser would send it in Host.
std::string host_of(const std::string& origin) {
  auto at = origin.find("://");
  return at == std::string::npos ? origin : origin.substr(at + 3);
}

}  // namespace

Harness::Harness(HarnessOptions options) : m_dir(fresh_dir()) {
  if (!auth::init_crypto()) throw std::runtime_error("libsodium");
  db = open_test_database(m_dir);
  api::Config config;
  config.public_origin = "https://chat.example.org";
  // The cheapest argon2id cost: tests check behaviour, not hashing strength.
  config.password_cost = {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  // Runs before the host and the services are derived from the configuration, so a test that
  // changes the public origin also changes the Host its requests carry.
  if (options.configure) options.configure(config);
  m_host = host_of(config.public_origin);
  api::Mailer& mailer = options.mailer ? *options.mailer : m_no_mailer;
  m_state = open_test_state();
  // Restarted opens this database with the same fixed 32-byte key; change both together.
  m_services = std::make_unique<api::Services>(
      config, *db, clock, auth::SecretKey::from_bytes(std::string(32, 'k')), mailer, m_state.get());
  m_services->hub = &hub;
  m_app = std::make_unique<api::App>(*m_services);
}

// The application refers to the services and they to the database, so they go in that order, and
// the database closes before its folder is deleted. The error code keeps a failed deletion from
// throwing out of the destructor.
Harness::~Harness() {
  m_app.reset();
  m_services.reset();
  db.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

api::Request Harness::request(const std::string& method, const std::string& path, const User* who,
                              const json& body) const {
  api::Request req;
  req.method = method;
  req.target = "/api" + path;
  req.remote_ip = "127.0.0.1";
  req.headers.push_back({"host", m_host});
  req.headers.push_back({"content-type", "application/json"});
  if (who) req.headers.push_back({"authorization", "Bearer " + who->token});
  // A null body sends no bytes at all, while an empty JSON object is sent as "{}".
  if (!body.is_null()) req.body = body.dump();
  return req;
}

Reply Harness::send(const api::Request& req) {
  auto res = m_app->handle(req);
  // Parsing without exceptions gives a discarded value for text that is not JSON, which the next
  // line turns into null.
  json parsed = res.body.empty() ? json() : json::parse(res.body, nullptr, false);
  if (parsed.is_discarded()) parsed = nullptr;
  // Braces evaluate from left to right, so the status is read before the response is moved away.
  return {res.status, std::move(parsed), std::move(res)};
}

Reply Harness::call(const std::string& method, const std::string& path, const User* who, const json& body) {
  return send(request(method, path, who, body));
}

Harness::User Harness::make_user(const std::string& name, const std::string& email,
                                 const std::string& password) {
  auto r = call(
      "POST", "/auth/register", nullptr,
      {{"username", name}, {"email", email.empty() ? name + "@example.org" : email}, {"password", password}});
  EXPECT_EQ(r.status, 201) << r.body.dump();
  // An error answer has no user or token to convert, so the failure is recorded and the caller
  // gets empty strings.
  if (r.status != 201) return {};
  return {r.body["user"]["id"], r.body["access_token"]};
}

std::string Harness::create_server(const User& owner, const std::string& name) {
  auto r = call("POST", "/servers", &owner, {{"name", name}});
  EXPECT_EQ(r.status, 201) << r.body.dump();
  if (r.status != 201) return {};
  std::string id = r.body["id"];
  // Remembered so that join() can ask for an invitation in the owner's name.
  m_owners[id] = owner;
  return id;
}

std::string Harness::invite(const User& who, const std::string& server, int max_age, int max_uses) {
  auto r =
      call("POST", "/servers/" + server + "/invites", &who, {{"max_age", max_age}, {"max_uses", max_uses}});
  EXPECT_EQ(r.status, 201) << r.body.dump();
  return r.status == 201 ? r.body["code"].get<std::string>() : std::string();
}

// A failed ASSERT returns from this function only; the calling test carries on unless it checks
// for fatal failures itself.
void Harness::join(const User& who, const std::string& server) {
  auto owner = m_owners.find(server);
  ASSERT_NE(owner, m_owners.end()) << "server " << server << " was not made by this harness";
  auto code = invite(owner->second, server);
  auto r = call("POST", "/servers/join/" + code, &who);
  ASSERT_EQ(r.status, 200) << r.body.dump();
}

std::string Harness::first_channel(const User& who, const std::string& server) {
  auto r = call("GET", "/servers/" + server, &who);
  EXPECT_EQ(r.status, 200) << r.body.dump();
  return r.status == 200 ? r.body["channels"][0]["id"].get<std::string>() : std::string();
}

std::int64_t Harness::count(const std::string& table) {
  return static_cast<std::int64_t>(rows(table).size());
}

std::vector<std::string> Harness::rows(const std::string& table) {
  // The store's failure hook must not fire while the test looks.
  auto out = db->read([&](store::Conn& c) {
    std::vector<std::string> rows;
    auto s = c.prepare_unhooked("SELECT * FROM \"" + table + "\"");
    while (s.step()) {
      std::string row;
      for (int i = 0; i < s.columns(); ++i) {
        // Values are quoted and NULL is not, so a null and the text NULL differ: the row 7, null,
        // a becomes '7'|NULL|'a'|.
        row += s.is_null(i) ? "NULL" : "'" + s.text(i) + "'";
        row += '|';
      }
      rows.push_back(std::move(row));
    }
    return rows;
  });
  if (!out) throw std::runtime_error(out.error());
  return *out;
}

// The attempt runs many times over, so it must stay valid when repeated after a failure. A write
// of three steps takes four runs: n = 0, 1 and 2 answer 500, and n = 3 succeeds and ends the loop.
Reply Harness::expect_all_or_nothing(const std::vector<RowChange>& tables,
                                     const std::function<Reply()>& attempt) {
  std::map<std::string, std::vector<std::string>> before;
  for (const auto& t : tables) before[t.table] = rows(t.table);
  for (int n = 0; n < 200; ++n) {
    auto published = hub.events.size();
    // Every 500 is logged; the log is checked elsewhere.
    testing::internal::CaptureStderr();
    db->fail_step_after(n);
    auto r = attempt();
    db->fail_step_after(-1);
    testing::internal::GetCapturedStderr();
    // Any other status ends the loop, a refusal such as 403 included; the checks below then report
    // it, since only a status under 300 counts as success.
    if (r.status != 500) {
      EXPECT_GT(n, 0) << "the first step did not fail: the attempt never reached the database";
      EXPECT_LT(r.status, 300) << "after " << n << " failed steps: " << r.body.dump();
      for (const auto& t : tables)
        EXPECT_EQ(count(t.table), static_cast<std::int64_t>(before[t.table].size()) + t.added) << t.table;
      return r;
    }
    EXPECT_EQ(r.body["error"], "Erreur interne du serveur") << "step " << n;
    // The message is built only on a mismatch.
    EXPECT_EQ(hub.events.size(), published)
        << "step " << n << ": a failed write published " << hub.events.back().type;
    // EXPECT_EQ records a difference without returning it, so the comparison is made again to
    // decide whether to go on.
    bool clean = true;
    for (const auto& t : tables) {
      auto now = rows(t.table);
      EXPECT_EQ(now, before[t.table]) << "step " << n << " failed, yet the write changed " << t.table;
      clean = clean && now == before[t.table];
    }
    // Each later attempt would only pile up more of the same.
    if (!clean) return {};
  }
  ADD_FAILURE() << "still failing after 200 steps";
  return {};
}

}  // namespace lw::test
