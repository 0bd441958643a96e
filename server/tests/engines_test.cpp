// The throw-away PostgreSQL and Redis the test run starts (scripts/engines.sh), and the behaviour
// of theirs the distributed form builds on: a transaction that fails halfway leaves nothing, one
// published message reaches every subscriber, and a lease is held by one holder at a time.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "support/test_database.h"

namespace {

using lw::test::engines_value;

// Talks to live engines through their C client libraries, libpq and hiredis, with connections and
// results held in unique_ptrs whose deleters call the library's own release function. The fixture
// looks the addresses up with engines_value, and each postgres() or redis() call opens a new
// connection, so one test can play several clients. Tests that store a row or a key delete it at
// the start, so a rerun on the same engines begins clean.
struct PgDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Pg = std::unique_ptr<PGconn, PgDeleter>;
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

struct RedisDeleter {
  void operator()(redisContext* c) const { redisFree(c); }
};
struct ReplyDeleter {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Redis = std::unique_ptr<redisContext, RedisDeleter>;
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// Both strings are passed every time, but hiredis reads as many as the format has %s, so a command
// with one argument leaves b unused. A null Reply means the connection failed, which is why
// callers test the pointer before the type.
Reply command(redisContext* c, const char* format, const std::string& a = "", const std::string& b = "") {
  return Reply(static_cast<redisReply*>(redisCommand(c, format, a.c_str(), b.c_str())));
}

struct Engines : ::testing::Test {
  Pg postgres() {
    Pg c(PQconnectdb(engines_value("LW_TEST_PG_URL").c_str()));
    EXPECT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
    return c;
  }
  PgResult run(PGconn* c, const char* sql) { return PgResult(PQexec(c, sql)); }

  Redis redis() {
    const std::string url = engines_value("LW_TEST_REDIS_URL");
    const std::string prefix = "unix://";
    Redis c(redisConnectUnix(url.substr(prefix.size()).c_str()));
    EXPECT_TRUE(c && !c->err) << (c ? c->errstr : "no context");
    return c;
  }

  // A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    ASSERT_FALSE(engines_value("LW_TEST_PG_URL").empty()) << "LW_TEST_ENGINES names no engines file";
  }
};

TEST_F(Engines, PostgresLeavesNothingOfAFailedTransaction) {
  auto c = postgres();
  ASSERT_EQ(PQresultStatus(run(c.get(), "CREATE TABLE IF NOT EXISTS probe (id BIGINT PRIMARY KEY)").get()),
            PGRES_COMMAND_OK);
  run(c.get(), "DELETE FROM probe");
  run(c.get(), "BEGIN");
  EXPECT_EQ(PQresultStatus(run(c.get(), "INSERT INTO probe VALUES (1)").get()), PGRES_COMMAND_OK);
  // The same key again fails, and the transaction with it.
  EXPECT_EQ(PQresultStatus(run(c.get(), "INSERT INTO probe VALUES (1)").get()), PGRES_FATAL_ERROR);
  // PostgreSQL refuses further statements in a failed transaction, so the count below needs this
  // first.
  run(c.get(), "ROLLBACK");
  auto count = run(c.get(), "SELECT COUNT(*) FROM probe");
  ASSERT_EQ(PQresultStatus(count.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(count.get(), 0, 0), "0");
}

TEST_F(Engines, RedisDeliversOnePublishToEverySubscriber) {
  auto first = redis(), second = redis(), publisher = redis();
  for (auto* s : {first.get(), second.get()}) {
    auto r = command(s, "SUBSCRIBE %s", "lw-probe");
    ASSERT_TRUE(r && r->type == REDIS_REPLY_ARRAY);
  }
  auto sent = command(publisher.get(), "PUBLISH %s %s", "lw-probe", "bonjour");
  ASSERT_TRUE(sent && sent->type == REDIS_REPLY_INTEGER);
  // PUBLISH answers with the number of receivers; both SUBSCRIBE replies were awaited above, so
  // two are registered.
  EXPECT_EQ(sent->integer, 2);
  for (auto* s : {first.get(), second.get()}) {
    void* raw = nullptr;
    ASSERT_EQ(redisGetReply(s, &raw), REDIS_OK);
    Reply message(static_cast<redisReply*>(raw));
    // A pushed message is an array of kind, channel and payload, so the text sits at index 2.
    ASSERT_TRUE(message->type == REDIS_REPLY_ARRAY && message->elements == 3);
    EXPECT_EQ(std::string(message->element[2]->str, message->element[2]->len), "bonjour");
  }
}

TEST_F(Engines, RedisLeaseHasOneHolderAtATime) {
  auto a = redis(), b = redis();
  command(a.get(), "DEL %s", "lw-probe-lease");
  auto taken = command(a.get(), "SET %s %s NX PX 30000", "lw-probe-lease", "node-a");
  ASSERT_TRUE(taken && taken->type == REDIS_REPLY_STATUS);
  // NX sets a key that does not exist yet, and a refusal is a nil reply, not an error.
  auto refused = command(b.get(), "SET %s %s NX PX 30000", "lw-probe-lease", "node-b");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->type, REDIS_REPLY_NIL);
  auto holder = command(b.get(), "GET %s", "lw-probe-lease");
  ASSERT_TRUE(holder && holder->type == REDIS_REPLY_STRING);
  EXPECT_EQ(std::string(holder->str, holder->len), "node-a");
}

}  // namespace
