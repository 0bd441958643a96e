/*
 * Keeps login sessions in the database, looked up by the hash of an access or refresh token. A
 * session is inserted once, then rotated: its row takes new hashes while the old refresh hash
 * moves to a second table, where a later lookup can recognise it. Expiry is judged against a `now`
 * that the caller passes in. Functions with several statements open no transaction themselves, so
 * the caller must supply one if they are to succeed or fail together.
 */
#include "store/sessions.h"

#include "store/database.h"

namespace lw::store {

namespace {
// Reads by position: each SELECT that feeds it must list the same eight columns in this order.
SessionRow read_session(const Stmt& s) {
  SessionRow r;
  r.id = s.int64(0);
  r.user_id = s.int64(1);
  r.access_expires_at = s.int64(2);
  r.refresh_expires_at = s.int64(3);
  r.device = s.text(4);
  r.ip = s.text(5);
  r.created_at = s.int64(6);
  r.last_seen = s.int64(7);
  return r;
}
}  // namespace

void insert_session(Conn& c, const NewSession& n) {
  // ?9 is used twice, so a new session starts with created_at equal to last_seen.
  auto s = c.prepare(
      "INSERT INTO sessions (id, user_id, access_hash, access_expires_at, refresh_hash, "
      "refresh_expires_at, device, ip, created_at, last_seen) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
  s.bind(1, n.id).bind(2, n.user_id).bind_blob(3, n.access_hash).bind(4, n.access_expires_at);
  s.bind_blob(5, n.refresh_hash).bind(6, n.refresh_expires_at).bind(7, n.device).bind(8, n.ip);
  s.bind(9, n.now).run();
}

// Returns the row even when its tokens have expired; the caller compares access_expires_at with
// its own clock.
std::optional<SessionRow> session_by_access(Conn& c, const std::string& access_hash) {
  auto s = c.prepare(
      "SELECT id, user_id, access_expires_at, refresh_expires_at, device, ip, created_at, "
      "last_seen FROM sessions WHERE access_hash = ?1");
  s.bind_blob(1, access_hash);
  if (!s.step()) return std::nullopt;
  return read_session(s);
}

std::optional<SessionRow> session_by_refresh(Conn& c, const std::string& refresh_hash) {
  auto s = c.prepare(
      "SELECT id, user_id, access_expires_at, refresh_expires_at, device, ip, created_at, "
      "last_seen FROM sessions WHERE refresh_hash = ?1");
  s.bind_blob(1, refresh_hash);
  if (!s.step()) return std::nullopt;
  return read_session(s);
}

// Looks only at the retired hashes; the session's own row and expiry are not consulted.
std::optional<std::int64_t> session_of_retired_refresh(Conn& c, const std::string& refresh_hash) {
  auto s = c.prepare("SELECT session_id FROM retired_refresh_tokens WHERE token_hash = ?1");
  s.bind_blob(1, refresh_hash);
  if (!s.step()) return std::nullopt;
  return s.int64(0);
}

void rotate_session(Conn& c, std::int64_t session_id, const std::string& old_refresh_hash,
                    const std::string& access_hash, std::int64_t access_expires_at,
                    const std::string& refresh_hash, std::int64_t refresh_expires_at, std::int64_t now) {
  {
    // The old hash is recorded before the update overwrites it; both writes belong in one
    // transaction, or a failure between them leaves a token both retired and current.
    auto s = c.prepare(
        "INSERT INTO retired_refresh_tokens (token_hash, session_id, retired_at) "
        "VALUES (?1, ?2, ?3)");
    s.bind_blob(1, old_refresh_hash).bind(2, session_id).bind(3, now).run();
  }
  auto s = c.prepare(
      "UPDATE sessions SET access_hash = ?2, access_expires_at = ?3, refresh_hash = ?4, "
      "refresh_expires_at = ?5, last_seen = ?6 WHERE id = ?1");
  s.bind(1, session_id).bind_blob(2, access_hash).bind(3, access_expires_at);
  s.bind_blob(4, refresh_hash).bind(5, refresh_expires_at).bind(6, now).run();
  // With no session row the new tokens would belong to nothing. Throwing lets the enclosing
  // transaction undo the retired entry as well.
  if (c.changes() != 1) throw DbError("session vanished during rotation");
}

void touch_session(Conn& c, std::int64_t session_id, std::int64_t now) {
  auto s = c.prepare("UPDATE sessions SET last_seen = ?2 WHERE id = ?1");
  s.bind(1, session_id).bind(2, now).run();
}

// The comparison is strict: with refresh_expires_at 1000, the session is alive at 999 and dead at
// 1000. delete_expired_sessions uses the exact complement, so it removes no session that this
// still reports as alive.
bool session_alive(Conn& c, std::int64_t session_id, std::int64_t now) {
  auto s = c.prepare("SELECT 1 FROM sessions WHERE id = ?1 AND refresh_expires_at > ?2");
  s.bind(1, session_id).bind(2, now);
  return s.step();
}

// The user id is part of the condition, so a session of another user is left alone and gives
// false, just like one that does not exist.
bool delete_session(Conn& c, std::int64_t session_id, std::int64_t user_id) {
  auto s = c.prepare("DELETE FROM sessions WHERE id = ?1 AND user_id = ?2");
  s.bind(1, session_id).bind(2, user_id).run();
  return c.changes() == 1;
}

std::vector<SessionRow> sessions_of_user(Conn& c, std::int64_t user_id, std::int64_t now) {
  // The id breaks ties between sessions last seen in the same instant, which keeps the order
  // stable.
  auto s = c.prepare(
      "SELECT id, user_id, access_expires_at, refresh_expires_at, device, ip, created_at, "
      "last_seen FROM sessions WHERE user_id = ?1 AND refresh_expires_at > ?2 "
      "ORDER BY last_seen DESC, id DESC");
  s.bind(1, user_id).bind(2, now);
  std::vector<SessionRow> out;
  while (s.step()) out.push_back(read_session(s));
  return out;
}

void delete_expired_sessions(Conn& c, std::int64_t now, std::int64_t retired_before) {
  {
    auto s = c.prepare("DELETE FROM sessions WHERE refresh_expires_at <= ?1");
    s.bind(1, now).run();
  }
  // Retired hashes have their own cutoff, so they can be kept longer or shorter than `now`
  // implies.
  auto s = c.prepare("DELETE FROM retired_refresh_tokens WHERE retired_at <= ?1");
  s.bind(1, retired_before).run();
}

}  // namespace lw::store
