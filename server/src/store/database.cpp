#include "store/database.h"

#include <sqlite3.h>

#include <utility>

#include "store/migrations.h"

namespace lw::store {

namespace {
[[noreturn]] void raise(sqlite3* db, const char* what) {
  throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}
}  // namespace

Stmt::~Stmt() {
  if (!m_in_use) {
    sqlite3_finalize(m_s);
    return;
  }
  sqlite3_reset(m_s);
  sqlite3_clear_bindings(m_s);
  *m_in_use = false;
}

Stmt& Stmt::bind(int i, std::int64_t v) {
  if (sqlite3_bind_int64(m_s, i, v) != SQLITE_OK) raise(m_db, "bind");
  return *this;
}

Stmt& Stmt::bind(int i, std::string_view text) {
  if (sqlite3_bind_text(m_s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    raise(m_db, "bind");
  return *this;
}

Stmt& Stmt::bind_blob(int i, std::string_view bytes) {
  if (sqlite3_bind_blob(m_s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    raise(m_db, "bind");
  return *this;
}

Stmt& Stmt::bind_null(int i) {
  if (sqlite3_bind_null(m_s, i) != SQLITE_OK) raise(m_db, "bind");
  return *this;
}

bool Stmt::step() {
  if (m_owner && m_owner->should_fail_step()) throw DbError("step: injected failure");
  int rc = sqlite3_step(m_s);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  raise(m_db, "step");
}

std::int64_t Stmt::int64(int col) const { return sqlite3_column_int64(m_s, col); }

std::string Stmt::text(int col) const {
  auto p = sqlite3_column_text(m_s, col);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(sqlite3_column_bytes(m_s, col)))
           : std::string();
}

std::string Stmt::blob(int col) const {
  auto p = static_cast<const char*>(sqlite3_column_blob(m_s, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_s, col))) : std::string();
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(m_s, col) == SQLITE_NULL; }

Conn::~Conn() {
  for (auto& [sql, cached] : m_cache) sqlite3_finalize(cached.stmt);
  sqlite3_finalize(m_begin);
  sqlite3_finalize(m_end);
  sqlite3_close(m_db);
}

sqlite3_stmt* Conn::compile(std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                         nullptr) != SQLITE_OK)
    raise(m_db, "prepare");
  return s;
}

Stmt Conn::prepare(std::string_view sql) {
  auto it = m_cache.find(sql);
  if (it == m_cache.end()) it = m_cache.emplace(std::string(sql), Cached{compile(sql)}).first;
  // Handing out a statement that is still stepping would reset it under its first user.
  if (it->second.in_use) return Stmt(compile(sql), m_db, m_owner, nullptr);
  it->second.in_use = true;
  return Stmt(it->second.stmt, m_db, m_owner, &it->second.in_use);
}

void Conn::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "exec failed";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

void Conn::begin_read() {
  if (!m_begin) m_begin = compile("BEGIN");
  if (sqlite3_step(m_begin) != SQLITE_DONE) {
    sqlite3_reset(m_begin);
    raise(m_db, "begin");
  }
  sqlite3_reset(m_begin);
}

void Conn::end_read() {
  // Reads only: ending the transaction cannot lose anything, and a failure leaves it open for
  // the next BEGIN to report.
  if (!m_end) m_end = compile("COMMIT");
  if (sqlite3_step(m_end) != SQLITE_DONE) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_reset(m_end);
}

int Conn::changes() const { return sqlite3_changes(m_db); }

Transaction::Transaction(Conn& c) : m_c(c) { m_c.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!m_done) sqlite3_exec(m_c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  m_c.exec("COMMIT");
  m_done = true;
}

namespace {
Result<sqlite3*> open_one(const std::filesystem::path& file, bool create) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return Error{"cannot open " + file.string() + ": " + msg};
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  return db;
}
}  // namespace

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file, int readers) {
  std::unique_ptr<Database> d(new Database());
  auto w = open_one(file, true);
  if (!w) return Error{w.error()};
  d->m_writer = std::make_unique<Conn>(*w, d.get());
  try {
    d->m_writer->exec("PRAGMA journal_mode=WAL");
  } catch (const DbError& e) {
    return Error{std::string("cannot enable WAL: ") + e.what()};
  }
  if (auto m = migrate(*d->m_writer); !m) return Error{m.error()};
  for (int i = 0; i < readers; ++i) {
    auto r = open_one(file, false);
    if (!r) return Error{r.error()};
    d->m_readers.push_back(std::make_unique<Conn>(*r, d.get()));
    d->m_free.push_back(d->m_readers.back().get());
  }
  return d;
}

Database::~Database() = default;

namespace {
thread_local std::string t_last_failure;
}  // namespace

const std::string& Database::last_failure() { return t_last_failure; }
void Database::clear_last_failure() { t_last_failure.clear(); }
void Database::note_failure(const char* what) { t_last_failure = what; }

void Database::before_next_write(std::function<void(Conn&)> fn) {
  std::lock_guard lock(m_write_mutex);
  m_write_hook = std::move(fn);
}

void Database::run_write_hook() {
  if (!m_write_hook) return;
  auto fn = std::exchange(m_write_hook, nullptr);
  Transaction tx(*m_writer);
  fn(*m_writer);
  tx.commit();
}

bool Database::should_fail_step() {
  int v = m_fail_countdown.load();
  while (v >= 0) {
    if (m_fail_countdown.compare_exchange_weak(v, v - 1)) return v == 0;
  }
  return false;
}

Conn* Database::acquire_reader() {
  std::unique_lock lock(m_pool_mutex);
  m_pool_cv.wait(lock, [&] { return !m_free.empty(); });
  Conn* c = m_free.back();
  m_free.pop_back();
  return c;
}

void Database::release_reader(Conn* c) {
  {
    std::lock_guard lock(m_pool_mutex);
    m_free.push_back(c);
  }
  m_pool_cv.notify_one();
}

}  // namespace lw::store
