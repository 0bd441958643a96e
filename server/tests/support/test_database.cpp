/*
 * Opens the database for one test: a SQLite file in the given folder, or a PostgreSQL database
 * copied from a template. For PostgreSQL, an administrative connection takes an advisory lock,
 * creates and migrates the template if it is absent, copies it under a new name and unlocks; the
 * copy is then opened through its own address.
 */
#include "support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "store/postgres_engine.h"

namespace lw::test {

std::string engines_value(const std::string& key) {
  const char* file = std::getenv("LW_TEST_ENGINES");
  if (!file) return {};
  std::ifstream in(file);
  // The first line that starts with KEY= wins, and its value may itself contain "=".
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return {};
}

namespace {

// The engines file names the "postgres" database; the same server, another database.
std::string url_of(const std::string& admin_url, const std::string& name) {
  auto url = admin_url;
  auto at = url.find("///postgres");
  if (at == std::string::npos) throw std::runtime_error("unexpected PostgreSQL address: " + url);
  return url.replace(at, std::string("///postgres").size(), "///" + name);
}

std::atomic<int> g_databases{0};

}  // namespace

std::string postgres_database_url(const std::string& name) {
  return url_of(engines_value("LW_TEST_PG_URL"), name);
}

bool testing_postgres() {
  const char* engine = std::getenv("LW_TEST_DATABASE");
  return engine && std::string(engine) == "postgres";
}

std::unique_ptr<store::Database> open_test_database(const std::filesystem::path& dir) {
  if (!testing_postgres()) {
    auto db = store::Database::open(dir / "lumenwick.db");
    if (!db) throw std::runtime_error(db.error());
    return std::move(*db);
  }
  const auto admin_url = engines_value("LW_TEST_PG_URL");
  if (admin_url.empty())
    throw std::runtime_error("LW_TEST_DATABASE=postgres but LW_TEST_ENGINES names no server");
  auto backend = store::open_postgres(admin_url);
  if (!backend) throw std::runtime_error(backend.error());
  store::Conn admin(std::move(*backend), nullptr);
  // Test binaries run side by side: one of them migrates the template, under a lock.
  admin.exec("SELECT pg_advisory_lock(7240513)");
  auto exists = admin.prepare("SELECT 1 FROM pg_database WHERE datname = 'lw_template'");
  if (!exists.step()) {
    admin.exec("CREATE DATABASE lw_template");
    auto migrated = store::Database::open_postgres(url_of(admin_url, "lw_template"), 0);
    if (!migrated) {
      // A template left half migrated would be found by name next time and copied as if it were
      // ready.
      admin.exec("DROP DATABASE lw_template");
      admin.exec("SELECT pg_advisory_unlock(7240513)");
      throw std::runtime_error(migrated.error());
    }
  }
  // The process id separates test binaries running together, the counter the databases within one:
  // the second in process 4242 is lw_test_4242_2.
  const auto name = "lw_test_" + std::to_string(::getpid()) + "_" + std::to_string(++g_databases);
  // PostgreSQL refuses to copy a database that others are connected to; the handle that migrated
  // the template has gone out of scope by now.
  admin.exec(("CREATE DATABASE " + name + " TEMPLATE lw_template").c_str());
  admin.exec("SELECT pg_advisory_unlock(7240513)");
  auto db = store::Database::open_postgres(url_of(admin_url, name));
  if (!db) throw std::runtime_error(db.error());
  return std::move(*db);
}

}  // namespace lw::test
