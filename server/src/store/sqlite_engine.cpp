/*
 * Implements the store's connection and statement interfaces on SQLite. Each statement wraps one
 * prepared handle and reads rows straight from it, so column values must be read before the next
 * step or reset. The connection compiles statements, keeps its own BEGIN and COMMIT for read
 * transactions, and takes the write lock up front for writes. SQLite's error codes are turned into
 * DbError at the point of failure.
 */
#include "store/sqlite_engine.h"

#include <sqlite3.h>

#include <string>

namespace lw::store {

namespace {

// sqlite3_errmsg describes the latest call on the connection, so this must run before any other
// call on it.
[[noreturn]] void raise(sqlite3* db, const char* what) {
  throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

class SqliteStmt final : public StmtBackend {
 public:
  SqliteStmt(sqlite3_stmt* s, sqlite3* db) : m_s(s), m_db(db) {}
  ~SqliteStmt() override { sqlite3_finalize(m_s); }

  void bind_int64(int i, std::int64_t v) override {
    if (sqlite3_bind_int64(m_s, i, v) != SQLITE_OK) raise(m_db, "bind");
  }
  void bind_text(int i, std::string_view text) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the caller's view may be gone by the
    // time the statement steps.
    if (sqlite3_bind_text(m_s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      raise(m_db, "bind");
  }
  void bind_blob(int i, std::string_view bytes) override {
    if (sqlite3_bind_blob(m_s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
      raise(m_db, "bind");
  }
  void bind_null(int i) override {
    if (sqlite3_bind_null(m_s, i) != SQLITE_OK) raise(m_db, "bind");
  }
  bool step() override {
    int rc = sqlite3_step(m_s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // This includes a lock that stayed busy past the timeout: it surfaces as a plain DbError, not
    // as a DbConflict.
    raise(m_db, "step");
  }
  void reset() override {
    // sqlite3_reset returns the error of the last step again, which step() has already raised, so
    // its result is ignored. It keeps the bound values; the second call sets them to NULL.
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
  }
  std::int64_t int64(int col) const override { return sqlite3_column_int64(m_s, col); }
  std::string text(int col) const override {
    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count.
    auto p = sqlite3_column_text(m_s, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(m_s, col)))
             : std::string();
  }
  std::string blob(int col) const override {
    auto p = static_cast<const char*>(sqlite3_column_blob(m_s, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_s, col))) : std::string();
  }
  // Ask this before reading the value: after a type conversion SQLite no longer defines the
  // column's type.
  bool is_null(int col) const override { return sqlite3_column_type(m_s, col) == SQLITE_NULL; }
  int columns() const override { return sqlite3_column_count(m_s); }

 private:
  sqlite3_stmt* m_s;
  sqlite3* m_db;
};

class SqliteConn final : public ConnBackend {
 public:
  explicit SqliteConn(sqlite3* db) : m_db(db) {}
  Engine engine() const override { return Engine::Sqlite; }
  ~SqliteConn() override {
    // Both statements must be finalized before the close, since sqlite3_close refuses while any
    // are left and would keep the database open.
    m_begin.reset();
    m_commit.reset();
    sqlite3_close(m_db);
  }

  std::unique_ptr<StmtBackend> compile(std::string_view sql) override {
    sqlite3_stmt* s = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused for long.
    if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                           nullptr) != SQLITE_OK)
      raise(m_db, "prepare");
    return std::make_unique<SqliteStmt>(s, m_db);
  }

  void exec(const char* sql) override {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      // The message is SQLite's allocation, so it is copied and freed before the throw.
      std::string msg = err ? err : "exec failed";
      sqlite3_free(err);
      throw DbError(msg);
    }
  }

  // BEGIN, COMMIT and SELECT leave this count alone; it belongs to the latest INSERT, UPDATE or
  // DELETE.
  int changes() const override { return sqlite3_changes(m_db); }

  void begin_read() override {
    // Compiled at first use and kept, which spares parsing it for each read. A plain BEGIN takes
    // no lock until the first query.
    if (!m_begin) m_begin = compile("BEGIN");
    run_once(*m_begin);
  }
  void end_read() override {
    // Reads only: ending the transaction cannot lose anything, and a failure leaves it open for
    // the next BEGIN to report.
    if (!m_commit) m_commit = compile("COMMIT");
    try {
      run_once(*m_commit);
    } catch (const DbError&) {
      rollback();
    }
  }
  // The write lock is taken at BEGIN, so a write never fails half-way on a lock it could not upgrade.
  void begin_write() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  // The reset happens on failure too, so the cached statement can run again next time.
  static void run_once(StmtBackend& s) {
    try {
      s.step();
    } catch (...) {
      s.reset();
      throw;
    }
    s.reset();
  }

  sqlite3* m_db;
  std::unique_ptr<StmtBackend> m_begin, m_commit;
};

}  // namespace

Result<std::unique_ptr<ConnBackend>> open_sqlite(const std::filesystem::path& file, bool create) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so only one thread may use it at a
  // time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    // A failed open usually still yields a handle that has to be closed; closing null does
    // nothing.
    sqlite3_close(db);
    return Error{"cannot open " + file.string() + ": " + msg};
  }
  // A statement that meets a lock retries for up to 5000 ms before it fails.
  sqlite3_busy_timeout(db, 5000);
  // Foreign keys are enforced per connection, so this is set at each open.
  sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  return std::unique_ptr<ConnBackend>(std::make_unique<SqliteConn>(db));
}

}  // namespace lw::store
