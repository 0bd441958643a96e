#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "store/migrations.h"
#include "store/users.h"
#include "support/test_database.h"

namespace lw::store {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lw-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

void set_user_version(const std::filesystem::path& file, int v) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(v)).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// What this file holds runs on both engines (LW_TEST_DATABASE=postgres), but for the two tests of
// SQLite's own file.
TEST_F(StoreTest, NewerSchemaIsRefusedWithAClearMessage) {
  if (test::testing_postgres()) GTEST_SKIP() << "a check of SQLite's file";
  auto file = dir / "lumenwick.db";
  set_user_version(file, current_schema_version() + 1);
  auto db = Database::open(file);
  ASSERT_FALSE(db.ok());
  EXPECT_NE(db.error().find("newer than this server knows"), std::string::npos) << db.error();
}

TEST_F(StoreTest, ReopeningKeepsDataAndSchema) {
  if (test::testing_postgres()) GTEST_SKIP() << "a check of SQLite's file";
  auto file = dir / "lumenwick.db";
  {
    auto db = Database::open(file);
    ASSERT_TRUE(db.ok()) << db.error();
    auto w = (*db)->write([](Conn& c) {
      insert_user(c, {7, "Alice", "alice", "0001", "a@x.fr", "h", 1});
      return 0;
    });
    ASSERT_TRUE(w.ok());
  }
  auto db = Database::open(file);
  ASSERT_TRUE(db.ok()) << db.error();
  auto u = (*db)->read([](Conn& c) { return user_by_email(c, "a@x.fr"); });
  ASSERT_TRUE(u.ok());
  ASSERT_TRUE(u->has_value());
  EXPECT_EQ((*u)->username, "Alice");
}

TEST_F(StoreTest, FailedWriteLeavesNothingBehind) {
  auto db = test::open_test_database(dir);
  auto w = db->write([](Conn& c) {
    insert_user(c, {7, "Alice", "alice", "0001", "a@x.fr", "h", 1});
    // Same name key: the unique constraint fails the second insert.
    insert_user(c, {8, "ALICE", "alice", "0002", "b@x.fr", "h", 1});
    return 0;
  });
  EXPECT_FALSE(w.ok());
  auto u = db->read([](Conn& c) { return user_by_id(c, 7); });
  ASSERT_TRUE(u.ok());
  EXPECT_FALSE(u->has_value());
}

// The pool holds three readers (the test databases' default): were any exception other than a database error
// to keep its reader, the read after these three would wait forever (and the test time out).
TEST_F(StoreTest, AReadThatThrowsGivesItsReaderBack) {
  auto db = test::open_test_database(dir);
  const std::vector<std::function<int(Conn&)>> throwers = {
      [](Conn&) -> int { return nlohmann::json::parse("{").get<int>(); },
      [](Conn&) -> int { return std::vector<int>{}.at(3); },
      [](Conn& c) -> int {
        auto s = c.prepare("SELECT 1");
        s.step();
        throw std::runtime_error("not a database error");
      },
  };
  for (const auto& fn : throwers) EXPECT_ANY_THROW((void)db->read(fn));
  auto n = db->read([](Conn& c) {
    auto s = c.prepare("SELECT 41 + 1");
    s.step();
    return s.int64(0);
  });
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 42);
}

TEST_F(StoreTest, AStatementStillSteppingIsNotHandedOutAgain) {
  auto db = test::open_test_database(dir);
  ASSERT_TRUE(db->write([](Conn& c) {
    insert_user(c, {7, "Alice", "alice", "0001", "a@x.fr", "h", 1});
    insert_user(c, {8, "Bob", "bob", "0002", "b@x.fr", "h", 1});
    return 0;
  }));
  auto seen = db->read([](Conn& c) {
    const char* sql = "SELECT id FROM users ORDER BY id";
    std::vector<std::int64_t> outer;
    auto s = c.prepare(sql);
    // The same query again for every row, as a helper called from a loop would run it.
    while (s.step() && outer.size() < 10) {
      outer.push_back(s.int64(0));
      auto inner = c.prepare(sql);
      int rows = 0;
      while (inner.step()) ++rows;
      EXPECT_EQ(rows, 2);
    }
    return outer;
  });
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(*seen, (std::vector<std::int64_t>{7, 8}));
}

// Statements are found by their text: a buffer that held another query at the same address
// gets its own statement, and the same text from another buffer shares one.
TEST_F(StoreTest, StatementsAreCachedByTheirTextNotItsAddress) {
  auto db = test::open_test_database(dir);
  auto values = db->read([](Conn& c) {
    std::vector<std::int64_t> out;
    std::string sql = "SELECT 1";
    sql.reserve(64);
    for (const char* text : {"SELECT 1", "SELECT 2", "SELECT 1"}) {
      sql.assign(text);  // same buffer, same address
      auto s = c.prepare(sql.c_str());
      s.step();
      out.push_back(s.int64(0));
    }
    return out;
  });
  ASSERT_TRUE(values.ok()) << values.error();
  EXPECT_EQ(*values, (std::vector<std::int64_t>{1, 2, 1}));
}

}  // namespace
}  // namespace lw::store
