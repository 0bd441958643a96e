#pragma once
// The database a test server stores into: SQLite in the test's folder, or, when the run asks for
// it (LW_TEST_DATABASE=postgres, LW_TEST_ENGINES naming the engines file of scripts/engines.sh), a
// fresh PostgreSQL database copied from one migrated template. One fixture, both engines.
#include <filesystem>
#include <memory>
#include <string>

#include "store/database.h"

namespace lw::test {

std::unique_ptr<store::Database> open_test_database(const std::filesystem::path& dir);
bool testing_postgres();
// A value of the engines file (LW_TEST_PG_URL, LW_TEST_REDIS_URL); empty when there is none.
std::string engines_value(const std::string& key);
// The throw-away PostgreSQL's address for another database on it.
std::string postgres_database_url(const std::string& name);

}  // namespace lw::test
