#pragma once
// The database a test server stores into: SQLite in the test's folder, or, when the run asks for
// it (LW_TEST_DATABASE=postgres, LW_TEST_ENGINES naming the engines file of scripts/engines.sh), a
// fresh PostgreSQL database copied from one migrated template. One fixture, both engines.
#include <filesystem>
#include <memory>

#include "store/database.h"

namespace lw::test {

std::unique_ptr<store::Database> open_test_database(const std::filesystem::path& dir);
bool testing_postgres();

}  // namespace lw::test
