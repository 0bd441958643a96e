// The store's PostgreSQL engine against the test run's throw-away server: statements written
// with "?N", every kind of value there and back, a failed write leaving nothing, and a lost race
// between two writers reported as a conflict to run again.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "store/database.h"
#include "store/migrations.h"
#include "store/postgres_engine.h"
#include "support/test_database.h"

namespace lw::store {
namespace {

// Checks the PostgreSQL engine in two ways: text translation compared with exact strings, which
// needs no server, and statements run over real connections. Tests that need a server take its
// address from the engines settings, and connect() wraps the opened backend in a Conn. One fixture
// rebuilds the same table before each test, so two runs against one server at once would disturb
// each other. The other fixture creates a whole database per test and lets Database::open_postgres
// bring its schema up to date.
std::string postgres_url() { return test::engines_value("LW_TEST_PG_URL"); }

// A failed open records a test failure and returns null, so callers must check the pointer before
// using it. Each call opens a connection of its own, which the race test relies on to have two
// transactions open at once.
std::unique_ptr<Conn> connect() {
  auto backend = open_postgres(postgres_url());
  EXPECT_TRUE(backend) << (backend ? "" : backend.error());
  return backend ? std::make_unique<Conn>(std::move(*backend), nullptr) : nullptr;
}

// All digits after the question mark belong to the number, so ?12 becomes $12. Text in single or
// double quotes is left alone, and a doubled quote does not end a string: in 'it''s ?1' the marker
// stays, while the one after the string becomes $1. A question mark with no digit after it is not
// a placeholder.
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
  // A host that starts with a slash names a socket directory, so this fails without DNS or
  // network, and the timeout bounds the wait to two seconds.
  auto backend = open_postgres("postgresql:///postgres?host=/nonexistent&connect_timeout=2");
  ASSERT_FALSE(backend);
  EXPECT_NE(backend.error().find("cannot reach PostgreSQL"), std::string::npos) << backend.error();
}

struct PostgresConn : ::testing::Test {
  std::unique_ptr<Conn> c;
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so every test of this
    // fixture may use c without checking it.
    ASSERT_FALSE(postgres_url().empty()) << "LW_TEST_ENGINES names no engines file";
    c = connect();
    ASSERT_TRUE(c);
    // Dropping first, rather than cleaning up afterwards, means a table left by an interrupted run
    // does no harm. The default on flag lets tests insert a row with just an id.
    c->exec(
        "DROP TABLE IF EXISTS probe_values; CREATE TABLE probe_values (id BIGINT PRIMARY KEY, "
        "label TEXT, bytes BYTEA, flag INTEGER NOT NULL DEFAULT 0)");
  }
};

TEST_F(PostgresConn, ValuesGoThereAndBack) {
  // The explicit length is needed because the first byte is zero: built from the bare literal, the
  // string would be empty. The high byte is not valid UTF-8, and the quotes and the backslash
  // would show any escaping mistake.
  const std::string bytes("\x00\x01\xff\x27 '\\", 7);
  // This id is 2^53 + 1, the first whole number a double cannot hold. Passed through a double
  // anywhere on the way, it would come back ending in 992.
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

  // Descending order puts the large id first. The comparison gives a PostgreSQL boolean, which
  // int64() has to read as 0 or 1: the large id does not equal 2, the second row does.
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
  // Of the ids 1, 2 and 3, two satisfy the condition, so changes() is 2. The delete below matches
  // no row and must bring the count to 0 instead of leaving the earlier 2.
  c->prepare("UPDATE probe_values SET flag = 1 WHERE id >= ?1").bind(1, 2).run();
  EXPECT_EQ(c->changes(), 2);
  c->prepare("DELETE FROM probe_values WHERE id = ?1").bind(1, 42).run();
  EXPECT_EQ(c->changes(), 0);
}

TEST_F(PostgresConn, AFailedWriteLeavesNothing) {
  try {
    // The second insert throws before commit() is reached, so tx is destroyed uncommitted on the
    // way to the handler. That must roll back: PostgreSQL refuses further statements in a failed
    // transaction, so the count below would not even run.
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
  // Both transactions must be open, and both must have read, before either writes. Otherwise the
  // two would simply run one after the other.
  c->begin_write();
  other->begin_write();
  ASSERT_EQ(flagged(*c), 0);
  ASSERT_EQ(flagged(*other), 0);
  // The two updates touch different rows on purpose. On the same row the second would wait for the
  // first transaction's lock, and this single thread could never reach the commit that frees it.
  c->prepare("UPDATE probe_values SET flag = 1 WHERE id = ?1").bind(1, 1).run();
  other->prepare("UPDATE probe_values SET flag = 1 WHERE id = ?1").bind(1, 2).run();
  c->commit();
  EXPECT_THROW(other->commit(), DbConflict);
  // The refused transaction is ended explicitly; only the row flagged by c remains.
  other->rollback();
  EXPECT_EQ(flagged(*c), 1);
}

// Types are replaced as whole words, so INTEGER becomes BIGINT while INTEGERS stays. A trigger
// body moves into a function named after the trigger, and INSERT OR IGNORE becomes ON CONFLICT DO
// NOTHING at the end of the statement. RETURN NULL is fine there because PostgreSQL ignores the
// result of an AFTER row trigger.
TEST(PostgresSchema, StepsTranslateTypesAndTriggers) {
  struct Case {
    const char* sqlite;
    const char* postgres;
  } cases[] = {
      {"CREATE TABLE t (id INTEGER PRIMARY KEY, h BLOB NOT NULL, n INTEGERS) WITHOUT ROWID;",
       "CREATE TABLE t (id BIGINT PRIMARY KEY, h BYTEA NOT NULL, n INTEGERS);"},
      {"CREATE TRIGGER bump AFTER UPDATE OF owner_id ON servers BEGIN\n  UPDATE servers SET v = v + 1 WHERE "
       "id = "
       "NEW.id; END;",
       "CREATE FUNCTION bump_fn() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN\n  UPDATE servers SET v = "
       "v + 1 "
       "WHERE id = NEW.id;\n  RETURN NULL; END $body$;\nCREATE TRIGGER bump AFTER UPDATE OF owner_id ON "
       "servers FOR "
       "EACH ROW EXECUTE FUNCTION bump_fn();"},
      {"CREATE TRIGGER keep AFTER DELETE ON a BEGIN\n  INSERT OR IGNORE INTO trash(n) VALUES (OLD.n); END;",
       "CREATE FUNCTION keep_fn() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN\n  INSERT INTO trash(n) "
       "VALUES "
       "(OLD.n) ON CONFLICT DO NOTHING;\n  RETURN NULL; END $body$;\nCREATE TRIGGER keep AFTER DELETE ON a "
       "FOR EACH "
       "ROW EXECUTE FUNCTION keep_fn();"},
  };
  for (auto c : cases) EXPECT_EQ(postgres_schema(c.sqlite), c.postgres) << c.sqlite;
}

// A database of its own on the throw-away server, dropped at the end.
struct FreshDatabase : ::testing::Test {
  // Lower-case letters, digits and underscores only, so the name can go unquoted into the
  // statements below. Seed 0 and remainder 4321 give lw_schema_0_4321.
  std::string name = "lw_schema_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
  std::string url;
  void SetUp() override {
    ASSERT_FALSE(postgres_url().empty());
    auto admin = connect();
    ASSERT_TRUE(admin);
    // Two separate calls, because PostgreSQL refuses to create or drop a database inside a
    // transaction, and statements sent together in one string run as one.
    admin->exec(("DROP DATABASE IF EXISTS " + name).c_str());
    admin->exec(("CREATE DATABASE " + name).c_str());
    url = test::postgres_database_url(name);
  }
  void TearDown() override {
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    if (auto admin = connect()) admin->exec(("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
  }
};

TEST_F(FreshDatabase, ServersStartingTogetherMigrateOnce) {
  std::vector<std::thread> starts;
  // Sized before the threads start and never resized, so each thread can write its own slot
  // without a lock. The slots are read only after the joins.
  std::vector<std::string> failures(4);
  for (std::size_t i = 0; i < failures.size(); ++i)
    starts.emplace_back([&, i] {
      auto db = Database::open_postgres(url, 0);
      if (!db) failures[i] = db.error();
    });
  for (auto& t : starts) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  // Each server sharing the database gets a number of its own for its ids.
  auto first = Database::open_postgres(url, 0), second = Database::open_postgres(url, 0);
  ASSERT_TRUE(first && second);
  auto a = (*first)->claim_node_number(), b = (*second)->claim_node_number();
  // Two layers are checked: the call may fail, and it may succeed without giving a number. Only
  // then is the double dereference below valid.
  ASSERT_TRUE(a && b && *a && *b);
  EXPECT_NE(**a, **b);
  auto admin = open_postgres(url);
  ASSERT_TRUE(admin);
  Conn c(std::move(*admin), nullptr);
  auto version = c.prepare("SELECT COUNT(*), MAX(version) FROM schema_version");
  ASSERT_TRUE(version.step());
  // A single row at the current version shows that the simultaneous starts did not each record the
  // migration.
  EXPECT_EQ(version.int64(0), 1);
  EXPECT_EQ(version.int64(1), current_schema_version());
}

TEST_F(FreshDatabase, EveryStepRunsOnceAndItsTriggersWork) {
  {
    auto db = Database::open_postgres(url, 1);
    ASSERT_TRUE(db) << db.error();
  }
  // A second start finds the schema current and changes nothing.
  auto db = Database::open_postgres(url, 1);
  ASSERT_TRUE(db) << db.error();
  // Inside this lambda the checks are EXPECT, since a failing ASSERT returns without a value and
  // would not compile in a function returning bool.
  auto checked = (*db)->write([&](Conn& c) {
    auto version = c.prepare("SELECT version FROM schema_version");
    EXPECT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), current_schema_version());
    EXPECT_FALSE(version.step());
    c.exec(
        "INSERT INTO users (id, username, username_key, discriminator, email, password_hash, created_at) "
        "VALUES (1, 'a', 'a', '0001', 'a@example.org', 'x', 0)");
    c.exec("INSERT INTO servers (id, name, owner_id, created_at) VALUES (2, 'S', 1, 0)");
    c.exec("INSERT INTO messages (id, channel_id, server_id, author_id, created_at) VALUES (3, 9, 2, 1, 0)");
    c.exec(
        "INSERT INTO attachments (id, message_id, stored_name, filename, content_type, size, created_at) "
        "VALUES (4, 3, 'f.png', 'f.png', 'image/png', 1, 0)");
    // Deleting the message deletes its file row, whose trigger puts the name in the trash.
    c.exec("DELETE FROM messages WHERE id = 3");
    auto trash = c.prepare("SELECT stored_name FROM upload_trash");
    EXPECT_TRUE(trash.step());
    EXPECT_EQ(trash.text(0), "f.png");
    auto before = c.prepare("SELECT access_version FROM servers WHERE id = 2");
    before.step();
    const auto v = before.int64(0);
    // The owner is set to the value it already has. An UPDATE OF trigger fires because the column
    // is named in the statement, not because its value changed, so access_version still rises by
    // one.
    c.exec("UPDATE servers SET owner_id = 1 WHERE id = 2");
    auto after = c.prepare("SELECT access_version FROM servers WHERE id = 2");
    after.step();
    EXPECT_EQ(after.int64(0), v + 1);
    return true;
  });
  ASSERT_TRUE(checked) << checked.error();
}

}  // namespace
}  // namespace lw::store
