/*
 * Implements the store's connection and statement interfaces on libpq. A connection compiles SQL
 * by rewriting its placeholders and preparing it on the server under a unique name; the resulting
 * statement collects parameters, runs the query on its first step and then walks the rows held in
 * memory. Statements write their affected-row count into the connection that made them, so the
 * connection must outlive them. Failures become exceptions, with those worth a re-run of the
 * transaction kept apart as DbConflict.
 */
#include "store/postgres_engine.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace lw::store {

namespace {

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultFree>;

// Raises the failure of `r` (or of the connection when there is no result).
[[noreturn]] void raise(PGconn* c, PGresult* r, const char* what) {
  std::string text = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Without a result there is no SQLSTATE, so a failure such as a lost connection is raised as
  // DbError and not as a conflict.
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = std::string(what) + ": " + text;
  // 40001 serialization failure, 40P01 deadlock: the transaction may be run again. So may 23505:
  // of two writers inserting the same key, the loser gets it rather than 40001, and its re-run
  // sees the winner's row (a duplicate made by one transaction alone fails each time, as before).
  if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 ||
                std::strcmp(state, "23505") == 0))
    throw DbConflict(message);
  throw DbError(message);
}

// A query that finds no rows still reports PGRES_TUPLES_OK, so an empty result passes.
void check(PGconn* c, PGresult* r, const char* what) {
  auto status = PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) raise(c, r, what);
}

// libpq gives the count as text, and an empty string for commands that have none, such as BEGIN;
// those count as 0. For a SELECT it is the number of rows returned.
int affected(PGresult* r) {
  const char* n = PQcmdTuples(r);
  return n && *n ? std::atoi(n) : 0;
}

// A statement has two phases: values are bound while m_result is empty, then the first step sends
// them. A bind after that has no effect on the rows being read, and reset() must come before the
// next run.
class PgStmt final : public StmtBackend {
 public:
  PgStmt(PGconn* c, std::string name, int params, int* changes)
      : m_c(c),
        m_name(std::move(name)),
        m_values(static_cast<std::size_t>(params)),
        m_binary(static_cast<std::size_t>(params), 0),
        m_changes(changes) {}
  ~PgStmt() override {
    // Inside a failed transaction this is refused too; the statement then lives as long as the
    // connection, which is all a cached one does anyway.
    PQclear(PQexec(m_c, ("DEALLOCATE " + m_name).c_str()));
  }

  // Integers travel as decimal text, which the server parses into the parameter's own type.
  void bind_int64(int i, std::int64_t v) override { set(i, std::to_string(v), false); }
  void bind_text(int i, std::string_view text) override { set(i, std::string(text), false); }
  // Sent in binary format, so the bytes, zeros included, need no escaping.
  void bind_blob(int i, std::string_view bytes) override { set(i, std::string(bytes), true); }
  void bind_null(int i) override {
    slot(i) = std::nullopt;
    m_binary[static_cast<std::size_t>(i - 1)] = 0;
  }

  bool step() override {
    // Only the first step talks to the server; it fetches the whole result, and later steps just
    // move m_row.
    if (!m_result) {
      std::vector<const char*> values(m_values.size());
      std::vector<int> lengths(m_values.size()), formats(m_values.size());
      for (std::size_t k = 0; k < m_values.size(); ++k) {
        // A null pointer means SQL NULL. An empty string still has a non-null data(), so it
        // arrives as an empty value.
        values[k] = m_values[k] ? m_values[k]->data() : nullptr;
        // The server uses the length for binary values only; text ends at the zero byte that
        // std::string keeps after its contents.
        lengths[k] = m_values[k] ? static_cast<int>(m_values[k]->size()) : 0;
        formats[k] = m_binary[k];
      }
      // The final 0 asks for results as text, which is why int64() parses digits and blob() has to
      // decode.
      m_result.reset(PQexecPrepared(m_c, m_name.c_str(), static_cast<int>(values.size()), values.data(),
                                    lengths.data(), formats.data(), 0));
      if (!m_result) raise(m_c, nullptr, "step");
      check(m_c, m_result.get(), "step");
      *m_changes = affected(m_result.get());
      m_row = -1;
    }
    // m_row starts at -1, so the first step lands on row 0. With two rows, three steps return
    // true, true, false.
    return ++m_row < PQntuples(m_result.get());
  }

  // Unset parameters go back to NULL, so a value from an earlier run cannot carry over into the
  // next.
  void reset() override {
    m_result.reset();
    for (auto& v : m_values) v = std::nullopt;
    std::fill(m_binary.begin(), m_binary.end(), 0);
  }

  // NULL reads as 0, so a caller that must tell them apart asks is_null() first. The letter tests
  // come before parsing, so a text column starting with "t" would read as 1; this is meant for
  // numeric and boolean columns.
  std::int64_t int64(int col) const override {
    const char* v = value(col);
    if (!v) return 0;
    // Booleans come as "t"/"f".
    if (*v == 't') return 1;
    if (*v == 'f') return 0;
    std::int64_t out = 0;
    std::from_chars(v, v + std::strlen(v), out);
    return out;
  }
  std::string text(int col) const override {
    const char* v = value(col);
    return v ? std::string(v, static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, col)))
             : std::string();
  }
  std::string blob(int col) const override {
    const char* v = value(col);
    if (!v) return {};
    std::size_t n = 0;
    // Decodes the text form of BYTEA into a buffer that libpq allocates, hence PQfreemem once the
    // bytes are copied.
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
    if (!raw) throw DbError("blob: cannot decode");
    std::string out(reinterpret_cast<const char*>(raw), n);
    PQfreemem(raw);
    return out;
  }
  bool is_null(int col) const override { return !m_result || PQgetisnull(m_result.get(), m_row, col); }
  int columns() const override { return m_result ? PQnfields(m_result.get()) : 0; }

 private:
  // Parameters are numbered from 1. Callers go through here before they index m_binary, which has
  // the same size and so relies on this range check.
  std::optional<std::string>& slot(int i) {
    if (i < 1 || static_cast<std::size_t>(i) > m_values.size())
      throw DbError("bind: no parameter " + std::to_string(i));
    return m_values[static_cast<std::size_t>(i - 1)];
  }
  void set(int i, std::string v, bool binary) {
    slot(i) = std::move(v);
    m_binary[static_cast<std::size_t>(i - 1)] = binary ? 1 : 0;
  }
  const char* value(int col) const {
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result.get()) ||
        PQgetisnull(m_result.get(), m_row, col))
      return nullptr;
    return PQgetvalue(m_result.get(), m_row, col);
  }

  PGconn* m_c;
  std::string m_name;
  std::vector<std::optional<std::string>> m_values;
  std::vector<int> m_binary;
  // Points at the owning connection's counter, which changes() reads.
  int* m_changes;
  PgResult m_result;
  int m_row = -1;
};

// Shared by all connections of the process, hence atomic; a name is not reused even after its
// statement is gone.
std::atomic<std::uint64_t> g_statement_names{0};

class PgConn final : public ConnBackend {
 public:
  explicit PgConn(PGconn* c) : m_c(c) {}
  Engine engine() const override { return Engine::Postgres; }
  ~PgConn() override { PQfinish(m_c); }

  std::unique_ptr<StmtBackend> compile(std::string_view sql) override {
    const auto text = postgres_placeholders(sql);
    auto name = "lw" + std::to_string(++g_statement_names);
    PgResult prepared(PQprepare(m_c, name.c_str(), text.c_str(), 0, nullptr));
    if (!prepared) raise(m_c, nullptr, "prepare");
    check(m_c, prepared.get(), "prepare");
    // The server reports how many parameters the statement has. Counting placeholders in the text
    // would go wrong where one is repeated: "VALUES (?1, ?2, ?2)" has two parameters, not three.
    PgResult described(PQdescribePrepared(m_c, name.c_str()));
    if (!described) raise(m_c, nullptr, "prepare");
    check(m_c, described.get(), "prepare");
    return std::make_unique<PgStmt>(m_c, std::move(name), PQnparams(described.get()), &m_changes);
  }

  void exec(const char* sql) override {
    PgResult r(PQexec(m_c, sql));
    if (!r) raise(m_c, nullptr, "exec");
    check(m_c, r.get(), "exec");
    // BEGIN, COMMIT and the like set the count to 0, so changes() has to be read before the
    // transaction ends.
    m_changes = affected(r.get());
  }

  int changes() const override { return m_changes; }

  // Every query up to end_read() sees the same snapshot, and the server refuses writes in between.
  void begin_read() override { exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  // If COMMIT is refused, the rollback takes the connection out of the transaction so that the
  // next BEGIN starts afresh.
  void end_read() override {
    try {
      exec("COMMIT");
    } catch (const DbError&) {
      rollback();
    }
  }
  // A conflict with another writer can surface at any statement or only at COMMIT, so the caller
  // has to be ready to repeat the whole transaction.
  void begin_write() override { exec("BEGIN ISOLATION LEVEL SERIALIZABLE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override { PQclear(PQexec(m_c, "ROLLBACK")); }

 private:
  PGconn* m_c;
  int m_changes = 0;
};

}  // namespace

bool is_postgres_url(const std::string& text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

// One pass with a single state: the quote character that is open, or 0. "a = ?1 AND b = '?2'"
// becomes "a = $1 AND b = '?2'". A doubled quote as in 'it''s' closes and reopens at once, so it
// needs no case of its own.
std::string postgres_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    if (quote) {
      if (ch == quote) quote = 0;
      out += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
    } else if (ch == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      // Only the question mark is replaced; the digits after it are copied by the following
      // rounds.
      out += '$';
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::unique_ptr<ConnBackend>> open_postgres(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  if (!c) return Error{"cannot reach PostgreSQL: out of memory"};
  if (PQstatus(c) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it.
    std::string why = PQerrorMessage(c);
    PQfinish(c);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return Error{"cannot reach PostgreSQL: " + why};
  }
  PQclear(PQexec(c, "SET client_min_messages = warning"));
  // From here PgConn owns the connection and closes it in its destructor.
  return std::unique_ptr<ConnBackend>(std::make_unique<PgConn>(c));
}

}  // namespace lw::store
