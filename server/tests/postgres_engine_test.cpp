// The store's PostgreSQL engine against the test run's throw-away server: statements written
// with "?N", every kind of value there and back, a failed write leaving nothing, and a lost race
// between two writers reported as a conflict to run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "store/database.h"
#include "store/postgres_engine.h"

namespace lw::store {
namespace {

std::string postgres_url() {
  const char* file = std::getenv("LW_TEST_ENGINES");
  if (!file) return {};
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("LW_TEST_PG_URL=")) return line.substr(line.find('=') + 1);
  return {};
}

std::unique_ptr<Conn> connect() {
  auto backend = open_postgres(postgres_url());
  EXPECT_TRUE(backend) << (backend ? "" : backend.error());
  return backend ? std::make_unique<Conn>(std::move(*backend), nullptr) : nullptr;
}

TEST(PostgresEngine, PlaceholdersBecomeNumberedParameters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT ?1, ?12", "SELECT $1, $12"},
      {"WHERE a = '?1' AND b = ?2", "WHERE a = '?1' AND b = $2"},
      {R"(SELECT "odd?1" FROM t WHERE x = ?3)", R"(SELECT "odd?1" FROM t WHERE x = $3)"},
      {"SELECT 'it''s ?1', ?1", "SELECT 'it''s ?1', $1"},
      {"a ? b", "a ? b"},
  };
  for (auto c : cases) EXPECT_EQ(postgres_placeholders(c.in), c.out) << c.in;
}

TEST(PostgresEngine, RefusesAServerThatIsNotThere) {
  auto backend = open_postgres("postgresql:///postgres?host=/nonexistent&connect_timeout=2");
  ASSERT_FALSE(backend);
  EXPECT_NE(backend.error().find("cannot reach PostgreSQL"), std::string::npos) << backend.error();
}

struct PostgresConn : ::testing::Test {
  std::unique_ptr<Conn> c;
  void SetUp() override {
    ASSERT_FALSE(postgres_url().empty()) << "LW_TEST_ENGINES names no engines file";
    c = connect();
    ASSERT_TRUE(c);
    c->exec(
        "DROP TABLE IF EXISTS probe_values; CREATE TABLE probe_values (id BIGINT PRIMARY KEY, "
        "label TEXT, bytes BYTEA, flag INTEGER NOT NULL DEFAULT 0)");
  }
};

TEST_F(PostgresConn, ValuesGoThereAndBack) {
  const std::string bytes("\x00\x01\xff\x27 '\\", 7);
  c->prepare("INSERT INTO probe_values (id, label, bytes) VALUES (?1, ?2, ?3)")
      .bind(1, std::int64_t{9'007'199'254'740'993})
      .bind(2, "Élodie d'Arc 😀")
      .bind_blob(3, bytes)
      .run();
  c->prepare("INSERT INTO probe_values (id, label, bytes) VALUES (?1, ?2, ?3)")
      .bind(1, 2)
      .bind_null(2)
      .bind_null(3)
      .run();

  auto s = c->prepare("SELECT id, label, bytes, id = ?1 FROM probe_values ORDER BY id DESC");
  s.bind(1, 2);
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.int64(0), 9'007'199'254'740'993);
  EXPECT_EQ(s.text(1), "Élodie d'Arc 😀");
  EXPECT_EQ(s.blob(2), bytes);
  EXPECT_EQ(s.int64(3), 0);
  EXPECT_EQ(s.columns(), 4);
  ASSERT_TRUE(s.step());
  EXPECT_TRUE(s.is_null(1));
  EXPECT_EQ(s.opt_text(1), std::nullopt);
  EXPECT_EQ(s.int64(3), 1);
  EXPECT_FALSE(s.step());
}

TEST_F(PostgresConn, CountsTheRowsAWriteChanged) {
  for (int id : {1, 2, 3}) c->prepare("INSERT INTO probe_values (id) VALUES (?1)").bind(1, id).run();
  c->prepare("UPDATE probe_values SET flag = 1 WHERE id >= ?1").bind(1, 2).run();
  EXPECT_EQ(c->changes(), 2);
  c->prepare("DELETE FROM probe_values WHERE id = ?1").bind(1, 42).run();
  EXPECT_EQ(c->changes(), 0);
}

TEST_F(PostgresConn, AFailedWriteLeavesNothing) {
  try {
    Transaction tx(*c);
    c->prepare("INSERT INTO probe_values (id) VALUES (?1)").bind(1, 1).run();
    c->prepare("INSERT INTO probe_values (id) VALUES (?1)").bind(1, 1).run();  // the same key
    tx.commit();
    FAIL() << "a duplicate key went through";
  } catch (const DbError&) {}
  auto s = c->prepare("SELECT COUNT(*) FROM probe_values");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.int64(0), 0);
}

TEST_F(PostgresConn, TwoWritersRacingOnOneCheckMakeOneConflict) {
  // Both check that no row is flagged, then each flags one: run one after the other, the second
  // would have seen the first's row. Serializable transactions refuse one of them.
  for (int id : {1, 2}) c->prepare("INSERT INTO probe_values (id) VALUES (?1)").bind(1, id).run();
  auto other = connect();
  ASSERT_TRUE(other);
  auto flagged = [](Conn& conn) {
    auto s = conn.prepare("SELECT COUNT(*) FROM probe_values WHERE flag = 1");
    s.step();
    return s.int64(0);
  };
  c->begin_write();
  other->begin_write();
  ASSERT_EQ(flagged(*c), 0);
  ASSERT_EQ(flagged(*other), 0);
  c->prepare("UPDATE probe_values SET flag = 1 WHERE id = ?1").bind(1, 1).run();
  other->prepare("UPDATE probe_values SET flag = 1 WHERE id = ?1").bind(1, 2).run();
  c->commit();
  EXPECT_THROW(other->commit(), DbConflict);
  other->rollback();
  EXPECT_EQ(flagged(*c), 1);
}

}  // namespace
}  // namespace lw::store
