#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "store/database.h"
#include "store/migrations.h"
#include "store/users.h"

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
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(v)).c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(StoreTest, NewerSchemaIsRefusedWithAClearMessage) {
  auto file = dir / "lumenwick.db";
  set_user_version(file, current_schema_version() + 1);
  auto db = Database::open(file);
  ASSERT_FALSE(db.ok());
  EXPECT_NE(db.error().find("newer than this server knows"), std::string::npos) << db.error();
}

TEST_F(StoreTest, ReopeningKeepsDataAndSchema) {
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
  auto db = Database::open(dir / "lumenwick.db");
  ASSERT_TRUE(db.ok());
  auto w = (*db)->write([](Conn& c) {
    insert_user(c, {7, "Alice", "alice", "0001", "a@x.fr", "h", 1});
    // Same name key: the unique constraint fails the second insert.
    insert_user(c, {8, "ALICE", "alice", "0002", "b@x.fr", "h", 1});
    return 0;
  });
  EXPECT_FALSE(w.ok());
  auto u = (*db)->read([](Conn& c) { return user_by_id(c, 7); });
  ASSERT_TRUE(u.ok());
  EXPECT_FALSE(u->has_value());
}

}  // namespace
}  // namespace lw::store
