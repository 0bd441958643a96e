/*
 * Manages database connections and the statements prepared on them, for SQLite and Postgres alike.
 * Opening a Database migrates the schema through the first writer, then fills separate pools of
 * writers and readers, from which connections are borrowed and given back. A Conn caches compiled
 * statements by their text and lends each to one Stmt at a time, so a Stmt must be gone before its
 * Conn. Failures can be injected into steps and a hook can be run before a write.
 */
#include "store/database.h"

#include <algorithm>
#include <utility>

#include "store/migrations.h"
#include "store/postgres_engine.h"
#include "store/sqlite_engine.h"

namespace lw::store {

Stmt::~Stmt() {
  if (!m_in_use) return;  // an owned statement goes with m_owned
  // Reset comes before the flag is cleared, so the next borrower finds a statement that is not
  // still on a row.
  m_s->reset();
  *m_in_use = false;
}

bool Stmt::step() {
  // Statements from prepare_unhooked have no owner, so they neither fail here nor use up the
  // countdown.
  if (m_owner && m_owner->should_fail_step()) throw DbError("step: injected failure");
  return m_s->step();
}

Conn::~Conn() {
  // Statements before the connection they belong to.
  m_cache.clear();
  m_backend.reset();
}

Stmt Conn::prepare(std::string_view sql) {
  auto it = m_cache.find(sql);
  if (it == m_cache.end()) it = m_cache.emplace(std::string(sql), Cached{m_backend->compile(sql)}).first;
  // Handing out a statement that is still stepping would reset it under its first user.
  if (it->second.in_use) {
    // The same text is in use further up, so this caller gets a private copy that is not cached
    // and is freed with its Stmt. The null flag is what tells the destructor so.
    auto own = m_backend->compile(sql);
    auto* raw = own.get();
    return Stmt(raw, m_owner, nullptr, std::move(own));
  }
  it->second.in_use = true;
  return Stmt(it->second.stmt.get(), m_owner, &it->second.in_use);
}

Stmt Conn::prepare_unhooked(std::string_view sql) {
  auto own = m_backend->compile(sql);
  auto* raw = own.get();
  return Stmt(raw, nullptr, nullptr, std::move(own));
}

// Builds a subquery listing the ids held in one JSON array bound as text. For n = 3 on SQLite it
// is (SELECT value FROM json_each(?3)). The SQL stays the same for any number of ids, so one
// cached statement serves them all.
std::string ids_in(const Conn& c, int n) {
  const auto p = "?" + std::to_string(n);
  return c.engine() == Engine::Postgres
             ? "(SELECT value::bigint FROM json_array_elements_text(" + p + "::json))"
             : "(SELECT value FROM json_each(" + p + "))";
}

Transaction::Transaction(Conn& c) : m_c(c) { m_c.begin_write(); }

Transaction::~Transaction() {
  if (!m_done) m_c.rollback();
}

void Transaction::commit() {
  m_c.commit();
  // Set only after the commit returns: if it throws, the destructor still rolls back.
  m_done = true;
}

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file, int readers) {
  std::unique_ptr<Database> d(new Database());
  auto w = open_sqlite(file, true);
  if (!w) return Error{w.error()};
  d->m_writer = std::make_unique<Conn>(std::move(*w), d.get());
  try {
    d->m_writer->exec("PRAGMA journal_mode=WAL");
  } catch (const DbError& e) {
    return Error{std::string("cannot enable WAL: ") + e.what()};
  }
  // Migration runs before the readers are opened, so they start on the finished schema.
  if (auto m = migrate(*d->m_writer); !m) return Error{m.error()};
  // SQLite gets a single writer, so writes queue in acquire_writer.
  d->m_free_writers.push_back(d->m_writer.get());
  for (int i = 0; i < readers; ++i) {
    auto r = open_sqlite(file, false);
    if (!r) return Error{r.error()};
    d->m_readers.push_back(std::make_unique<Conn>(std::move(*r), d.get()));
    d->m_free.push_back(d->m_readers.back().get());
  }
  return d;
}

Result<std::unique_ptr<Database>> Database::open_postgres(const std::string& url, int readers) {
  std::unique_ptr<Database> d(new Database());
  // The qualification is needed because the member function of the same name hides the free one.
  auto w = store::open_postgres(url);
  if (!w) return Error{w.error()};
  d->m_writer = std::make_unique<Conn>(std::move(*w), d.get());
  if (auto m = migrate(*d->m_writer); !m) return Error{m.error()};
  d->m_free_writers.push_back(d->m_writer.get());
  // Starts at 1 because the first writer already exists. With readers = 4 there are 4 writers and
  // 4 readers, 8 connections; with 0 there is still one writer.
  for (int i = 1; i < std::max(readers, 1); ++i) {
    auto w2 = store::open_postgres(url);
    if (!w2) return Error{w2.error()};
    d->m_more_writers.push_back(std::make_unique<Conn>(std::move(*w2), d.get()));
    d->m_free_writers.push_back(d->m_more_writers.back().get());
  }
  for (int i = 0; i < readers; ++i) {
    auto r = store::open_postgres(url);
    if (!r) return Error{r.error()};
    d->m_readers.push_back(std::make_unique<Conn>(std::move(*r), d.get()));
    d->m_free.push_back(d->m_readers.back().get());
  }
  return d;
}

Result<std::optional<int>> Database::claim_node_number() {
  return write([](Conn& c) -> std::optional<int> {
    if (c.engine() != Engine::Postgres) return std::nullopt;
    auto s = c.prepare("SELECT nextval('node_numbers')");
    s.step();
    // Keeps the number within 0 to 1023. It wraps, so sequence values 1 and 1025 both give 1.
    return static_cast<int>(s.int64(0) % 1024);
  });
}

Database::~Database() = default;

namespace {
// One per thread, so a thread reads its own last failure and needs no lock.
thread_local std::string t_last_failure;
}  // namespace

const std::string& Database::last_failure() { return t_last_failure; }
void Database::clear_last_failure() { t_last_failure.clear(); }
void Database::note_failure(const char* what) { t_last_failure = what; }

void Database::before_next_write(std::function<void(Conn&)> fn) {
  std::lock_guard lock(m_write_mutex);
  m_write_hook = std::move(fn);
}

void Database::run_write_hook(Conn& writer) {
  std::function<void(Conn&)> fn;
  {
    std::lock_guard lock(m_write_mutex);
    if (!m_write_hook) return;
    // The hook is taken out under the lock but run outside it, so it may register another one. It
    // runs once, even if it throws.
    fn = std::exchange(m_write_hook, nullptr);
  }
  Transaction tx(writer);
  fn(writer);
  tx.commit();
}

Conn* Database::acquire_writer() {
  std::unique_lock lock(m_writers_mutex);
  // The condition is checked again after each wake-up, since another thread may have taken the
  // connection first.
  m_writers_cv.wait(lock, [&] { return !m_free_writers.empty(); });
  Conn* c = m_free_writers.back();
  m_free_writers.pop_back();
  return c;
}

void Database::release_writer(Conn* c) {
  {
    std::lock_guard lock(m_writers_mutex);
    m_free_writers.push_back(c);
  }
  m_writers_cv.notify_one();
}

bool Database::should_fail_step() {
  int v = m_fail_countdown.load();
  // Counts down to one failure. Starting from 2, two steps pass, the third fails and leaves -1,
  // which turns injection off. On a lost race the exchange reloads v, so exactly one thread sees
  // 0.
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
  // Notified after unlocking, so the woken thread does not immediately block on the mutex.
  m_pool_cv.notify_one();
}

}  // namespace lw::store
