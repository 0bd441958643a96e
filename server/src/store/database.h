#pragma once
// SQLite in WAL mode: one writer connection behind a mutex, a small pool of readers.
// Statements are prepared once per connection and reused; values are always bound.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace lw::store {

// Thrown inside Database::read/write only; they turn it into a Result.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A write that lost a race with a concurrent one (PostgreSQL's serialization failures): running
// it again from the start is safe and expected.
struct DbConflict : DbError {
  using DbError::DbError;
};

class Database;

// One engine's prepared statement: values bound by index from 1, columns read from 0.
class StmtBackend {
 public:
  virtual ~StmtBackend() = default;
  virtual void bind_int64(int i, std::int64_t v) = 0;
  virtual void bind_text(int i, std::string_view text) = 0;
  virtual void bind_blob(int i, std::string_view bytes) = 0;
  virtual void bind_null(int i) = 0;
  // True when a row is ready; throws DbError.
  virtual bool step() = 0;
  // Ready to run again, bindings cleared.
  virtual void reset() = 0;
  virtual std::int64_t int64(int col) const = 0;
  virtual std::string text(int col) const = 0;
  virtual std::string blob(int col) const = 0;
  virtual bool is_null(int col) const = 0;
  virtual int columns() const = 0;
};

enum class Engine { Sqlite, Postgres };

// One engine's connection.
class ConnBackend {
 public:
  virtual ~ConnBackend() = default;
  virtual Engine engine() const = 0;
  virtual std::unique_ptr<StmtBackend> compile(std::string_view sql) = 0;
  // Statements without values or rows (schema steps, settings); throws DbError.
  virtual void exec(const char* sql) = 0;
  // Rows changed by the last statement.
  virtual int changes() const = 0;
  virtual void begin_read() = 0;
  virtual void end_read() = 0;
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
};

class Stmt {
 public:
  // `cached_in_use` is the cache's flag for a shared statement, null for one the Stmt owns.
  Stmt(StmtBackend* s, Database* owner, bool* cached_in_use, std::unique_ptr<StmtBackend> owned = nullptr)
      : m_s(s), m_owner(owner), m_in_use(cached_in_use), m_owned(std::move(owned)) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int i, std::int64_t v) {
    m_s->bind_int64(i, v);
    return *this;
  }
  Stmt& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Stmt& bind(int i, std::string_view text) {
    m_s->bind_text(i, text);
    return *this;
  }
  Stmt& bind(int i, const char* text) { return bind(i, std::string_view(text)); }
  Stmt& bind(int i, const std::string& text) { return bind(i, std::string_view(text)); }
  Stmt& bind_blob(int i, std::string_view bytes) {
    m_s->bind_blob(i, bytes);
    return *this;
  }
  Stmt& bind_null(int i) {
    m_s->bind_null(i);
    return *this;
  }
  template <class T>
  Stmt& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind_null(i);
  }

  // True when a row is ready.
  bool step();
  void run() { step(); }

  std::int64_t int64(int col) const { return m_s->int64(col); }
  std::string text(int col) const { return m_s->text(col); }
  std::string blob(int col) const { return m_s->blob(col); }
  bool is_null(int col) const { return m_s->is_null(col); }
  int columns() const { return m_s->columns(); }
  std::optional<std::string> opt_text(int col) const {
    return is_null(col) ? std::nullopt : std::optional(text(col));
  }

 private:
  StmtBackend* m_s;
  Database* m_owner;
  bool* m_in_use;
  std::unique_ptr<StmtBackend> m_owned;
};

class Conn {
 public:
  Conn(std::unique_ptr<ConnBackend> backend, Database* owner)
      : m_backend(std::move(backend)), m_owner(owner) {}
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // The cached statement for this text; while it is still in use (a loop over its rows that
  // runs the same query again), a statement of its own that dies with the Stmt.
  Stmt prepare(std::string_view sql);
  // A statement the failure hook never counts, for tests that look at the data.
  Stmt prepare_unhooked(std::string_view sql);
  void exec(const char* sql) { m_backend->exec(sql); }
  int changes() const { return m_backend->changes(); }
  Engine engine() const { return m_backend->engine(); }

  // A read transaction around everything a reader does, so that the queries of one request see
  // one snapshot. Not counted as steps by the failure hook.
  void begin_read() { m_backend->begin_read(); }
  void end_read() { m_backend->end_read(); }
  void begin_write() { m_backend->begin_write(); }
  void commit() { m_backend->commit(); }
  void rollback() noexcept { m_backend->rollback(); }

 private:
  struct Cached {
    std::unique_ptr<StmtBackend> stmt;
    bool in_use = false;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::unique_ptr<ConnBackend> m_backend;
  Database* m_owner;
  // Keyed by the text itself: two texts at one address, or one text at two, cannot mix up.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> m_cache;
};

// "(ids)" for `x IN (ids)`: the ids of a JSON array bound as parameter `n` (util/ids.h id_array),
// so that one cached statement serves lists of every length.
std::string ids_in(const Conn& c, int n);
// Where the two engines spell a function differently: the text for `c`'s.
inline const char* dialect(const Conn& c, const char* sqlite, const char* postgres) {
  return c.engine() == Engine::Postgres ? postgres : sqlite;
}

// Rolls back unless committed, so an early return or a throw leaves nothing half-written.
class Transaction {
 public:
  explicit Transaction(Conn& c);
  ~Transaction();
  void commit();

 private:
  Conn& m_c;
  bool m_done = false;
};

class Database {
 public:
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file, int readers = 3);
  // A PostgreSQL database shared with other servers ("postgresql://…").
  static Result<std::unique_ptr<Database>> open_postgres(const std::string& url, int readers = 3);
  // A number for this server among those sharing the database (0–1023, handed out in turn);
  // nullopt on SQLite, where the server is alone.
  Result<std::optional<int>> claim_node_number();
  ~Database();

  // fn(Conn&) runs inside an immediate transaction; it commits when fn returns normally.
  template <class F>
  auto write(F&& fn) -> Result<decltype(fn(std::declval<Conn&>()))> {
    return write_when(std::forward<F>(fn), [](const auto&) { return true; });
  }

  // As write(), but commits only when fn's answer tests true: a refusal decided inside the
  // transaction leaves nothing behind. The answer is returned either way.
  template <class F>
  auto write_if(F&& fn) -> Result<decltype(fn(std::declval<Conn&>()))> {
    return write_when(std::forward<F>(fn), [](const auto& out) { return static_cast<bool>(out); });
  }

  template <class F>
  auto read(F&& fn) -> Result<decltype(fn(std::declval<Conn&>()))> {
    // Whatever fn throws, the reader goes back to the pool.
    Lease lease(*this);
    try {
      lease.begin();
      return fn(*lease.conn);
    } catch (const DbError& e) {
      note_failure(e.what());
      return Error{e.what()};
    }
  }

  // The last read or write that failed on this thread, so that whoever answers 500 can log why
  // even when the failure was turned into a plain result on the way.
  static const std::string& last_failure();
  static void clear_last_failure();

  // Test hook: the n-th statement step from now fails as a disk error would (n = 0: the next).
  void fail_step_after(int n) { m_fail_countdown = n; }
  bool should_fail_step();
  // Test hook: `fn` is committed in its own transaction just before the next write runs, as a
  // concurrent request landing between a handler's checks and its write would be.
  void before_next_write(std::function<void(Conn&)> fn);

 private:
  struct Lease {
    explicit Lease(Database& d) : db(d), conn(d.acquire_reader()) {}
    ~Lease() {
      if (reading) conn->end_read();
      db.release_reader(conn);
    }
    void begin() {
      conn->begin_read();
      reading = true;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Database& db;
    Conn* conn;
    bool reading = false;
  };

  template <class F, class Keep>
  auto write_when(F&& fn, Keep keep) -> Result<decltype(fn(std::declval<Conn&>()))> {
    // One writer for SQLite, which takes one at a time anyway; several for PostgreSQL, whose
    // serializable transactions let a lost race come back as DbConflict and run again.
    WriterLease writer(*this);
    for (int attempt = 1;; ++attempt) {
      try {
        run_write_hook(*writer.conn);
        Transaction tx(*writer.conn);
        auto out = fn(*writer.conn);
        if (keep(out)) tx.commit();
        return out;
      } catch (const DbConflict& e) {
        // Another server's write got there first: everything is read again from the start.
        if (attempt < k_write_attempts) continue;
        note_failure(e.what());
        return Error{e.what()};
      } catch (const DbError& e) {
        note_failure(e.what());
        return Error{e.what()};
      }
    }
  }

  static constexpr int k_write_attempts = 8;

  Database() = default;
  static void note_failure(const char* what);
  void run_write_hook(Conn& writer);
  Conn* acquire_reader();
  void release_reader(Conn* c);
  Conn* acquire_writer();
  void release_writer(Conn* c);
  struct WriterLease {
    explicit WriterLease(Database& d) : db(d), conn(d.acquire_writer()) {}
    ~WriterLease() { db.release_writer(conn); }
    WriterLease(const WriterLease&) = delete;
    WriterLease& operator=(const WriterLease&) = delete;
    Database& db;
    Conn* conn;
  };

  std::mutex m_write_mutex;        // guards m_write_hook
  std::unique_ptr<Conn> m_writer;  // migrates; the first of the writers
  std::vector<std::unique_ptr<Conn>> m_more_writers;
  std::mutex m_writers_mutex;
  std::condition_variable m_writers_cv;
  std::vector<Conn*> m_free_writers;
  std::mutex m_pool_mutex;
  std::condition_variable m_pool_cv;
  std::vector<std::unique_ptr<Conn>> m_readers;
  std::vector<Conn*> m_free;
  std::atomic<int> m_fail_countdown{-1};
  std::function<void(Conn&)> m_write_hook;  // guarded by m_write_mutex
};

}  // namespace lw::store
