/*
 * Stores accounts together with their second-factor secrets, recovery codes and emailed codes.
 * Second-factor set-up has two stages: a secret and its recovery codes are first written as
 * pending, then enable_totp turns both active, replacing what was there. Checks that must hold
 * only once, such as spending a recovery code, are a single conditional UPDATE whose row count
 * gives the answer. Functions with several statements rely on the caller's transaction to make
 * them one unit.
 */
#include "store/users.h"

#include "store/database.h"

namespace lw::store {

namespace {
// read_user goes by position, so a column added here shifts the index of each one after it.
constexpr const char* k_user_cols =
    "id, username, discriminator, email, password_hash, email_verified, avatar, banner, status, "
    "custom_status, custom_status_emoji, bio, pronouns, birthday, focus_mode, totp_secret, "
    "totp_pending, totp_last_step, created_at";

UserRow read_user(const Stmt& s) {
  UserRow u;
  u.id = s.int64(0);
  u.username = s.text(1);
  u.discriminator = s.text(2);
  u.email = s.text(3);
  u.password_hash = s.text(4);
  u.email_verified = s.int64(5) != 0;
  u.avatar = s.opt_text(6);
  u.banner = s.opt_text(7);
  u.status = s.text(8);
  u.custom_status = s.opt_text(9);
  u.custom_status_emoji = s.opt_text(10);
  u.bio = s.opt_text(11);
  u.pronouns = s.opt_text(12);
  u.birthday = s.opt_text(13);
  u.focus_mode = s.int64(14) != 0;
  // blob() returns an empty string for NULL, so the null test is what keeps "no secret" distinct
  // from an empty one.
  if (!s.is_null(15)) u.totp_secret = s.blob(15);
  if (!s.is_null(16)) u.totp_pending = s.blob(16);
  u.totp_last_step = s.int64(17);
  u.created_at = s.int64(18);
  return u;
}
}  // namespace

// The username is tested first, so when both are taken the answer is Username.
Taken find_taken(Conn& c, const std::string& username_key, const std::string& email) {
  {
    auto s = c.prepare("SELECT 1 FROM users WHERE username_key = ?1");
    s.bind(1, username_key);
    if (s.step()) return Taken::Username;
  }
  auto s = c.prepare("SELECT 1 FROM users WHERE email = ?1");
  s.bind(1, email);
  return s.step() ? Taken::Email : Taken::None;
}

void insert_user(Conn& c, const NewUser& u) {
  auto s = c.prepare(
      "INSERT INTO users (id, username, username_key, discriminator, email, password_hash, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.bind(1, u.id).bind(2, u.username).bind(3, u.username_key).bind(4, u.discriminator);
  s.bind(5, u.email).bind(6, u.password_hash).bind(7, u.created_at);
  s.run();
}

std::optional<UserRow> user_by_id(Conn& c, std::int64_t id) {
  // The text is joined once, on the first call, and shared by later ones.
  static const std::string sql = std::string("SELECT ") + k_user_cols + " FROM users WHERE id = ?1";
  auto s = c.prepare(sql.c_str());
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_user(s);
}

std::optional<UserRow> user_by_email(Conn& c, const std::string& email) {
  static const std::string sql = std::string("SELECT ") + k_user_cols + " FROM users WHERE email = ?1";
  auto s = c.prepare(sql.c_str());
  s.bind(1, email);
  if (!s.step()) return std::nullopt;
  return read_user(s);
}

void set_email_verified(Conn& c, std::int64_t user_id) {
  auto s = c.prepare("UPDATE users SET email_verified = 1 WHERE id = ?1");
  s.bind(1, user_id).run();
}

bool set_username(Conn& c, std::int64_t user_id, const std::string& username,
                  const std::string& username_key) {
  {
    // The user's own row is left out, so a new spelling that maps to the same key is accepted. The
    // result reports only a clash of keys: an unknown user_id also gives true.
    auto s = c.prepare("SELECT 1 FROM users WHERE username_key = ?1 AND id <> ?2");
    s.bind(1, username_key).bind(2, user_id);
    if (s.step()) return false;
  }
  auto s = c.prepare("UPDATE users SET username = ?2, username_key = ?3 WHERE id = ?1");
  s.bind(1, user_id).bind(2, username).bind(3, username_key).run();
  return true;
}

// An empty optional clears the pending secret; the active one is untouched either way.
void set_totp_pending(Conn& c, std::int64_t user_id, const std::optional<std::string>& sealed) {
  auto s = c.prepare("UPDATE users SET totp_pending = ?2 WHERE id = ?1");
  s.bind(1, user_id);
  if (sealed)
    s.bind_blob(2, *sealed);
  else
    s.bind_null(2);
  s.run();
}

void enable_totp(Conn& c, std::int64_t user_id, std::int64_t accepted_step) {
  {
    // SQL evaluates the right-hand sides on the old row, so totp_secret receives the pending value
    // although the same statement clears it. Storing the accepted step keeps the confirming code
    // from passing advance_totp_step again.
    auto s = c.prepare(
        "UPDATE users SET totp_secret = totp_pending, totp_pending = NULL, totp_last_step = ?2 "
        "WHERE id = ?1 AND totp_pending IS NOT NULL");
    s.bind(1, user_id).bind(2, accepted_step).run();
    // Thrown before the recovery codes are touched, so the active ones survive a call without a
    // pending secret.
    if (c.changes() != 1) throw DbError("no pending second factor");
  }
  {
    // The old active codes must go before the pending ones are switched over. In the reverse order
    // the new codes would already have pending = 0 and be deleted with the old.
    auto s = c.prepare("DELETE FROM recovery_codes WHERE user_id = ?1 AND pending = 0");
    s.bind(1, user_id).run();
  }
  auto s = c.prepare("UPDATE recovery_codes SET pending = 0 WHERE user_id = ?1");
  s.bind(1, user_id).run();
}

void disable_totp(Conn& c, std::int64_t user_id) {
  {
    // totp_last_step is kept; a later enable_totp overwrites it.
    auto s = c.prepare("UPDATE users SET totp_secret = NULL, totp_pending = NULL WHERE id = ?1");
    s.bind(1, user_id).run();
  }
  auto s = c.prepare("DELETE FROM recovery_codes WHERE user_id = ?1");
  s.bind(1, user_id).run();
}

// Test and write are one statement, so two requests with the same code cannot both win. With a
// last step of 100, step 100 matches no row and gives false, while 101 is stored and gives true.
bool advance_totp_step(Conn& c, std::int64_t user_id, std::int64_t step) {
  auto s = c.prepare("UPDATE users SET totp_last_step = ?2 WHERE id = ?1 AND totp_last_step < ?2");
  s.bind(1, user_id).bind(2, step).run();
  return c.changes() == 1;
}

void replace_pending_recovery_codes(Conn& c, std::int64_t user_id, const std::vector<std::string>& hashes) {
  {
    // Only codes from an unfinished set-up are dropped; active ones keep working until
    // enable_totp. An empty `hashes` just clears the pending set.
    auto s = c.prepare("DELETE FROM recovery_codes WHERE user_id = ?1 AND pending = 1");
    s.bind(1, user_id).run();
  }
  for (const auto& h : hashes) {
    auto s = c.prepare("INSERT INTO recovery_codes (user_id, code_hash, pending) VALUES (?1, ?2, 1)");
    s.bind(1, user_id).bind_blob(2, h).run();
  }
}

bool use_recovery_code(Conn& c, std::int64_t user_id, const std::string& hash, std::int64_t now) {
  // Because used_at must still be NULL, a second attempt with the same code changes no row and
  // returns false.
  auto s = c.prepare(
      "UPDATE recovery_codes SET used_at = ?3 WHERE user_id = ?1 AND code_hash = ?2 "
      "AND pending = 0 AND used_at IS NULL");
  s.bind(1, user_id).bind_blob(2, hash).bind(3, now).run();
  return c.changes() == 1;
}

void put_email_code(Conn& c, std::int64_t user_id, const std::string& hash, std::int64_t expires) {
  // A user has at most one code: a new one replaces the old and sets its tries back to 0.
  auto s = c.prepare(
      "INSERT INTO email_codes (user_id, code_hash, expires_at, tries) VALUES (?1, ?2, ?3, 0) "
      "ON CONFLICT(user_id) DO UPDATE SET code_hash = ?2, expires_at = ?3, tries = 0");
  s.bind(1, user_id).bind_blob(2, hash).bind(3, expires).run();
}

// The row is returned even if it has expired or been tried often; the caller judges expires_at and
// tries.
std::optional<EmailCode> email_code(Conn& c, std::int64_t user_id) {
  auto s = c.prepare("SELECT code_hash, expires_at, tries FROM email_codes WHERE user_id = ?1");
  s.bind(1, user_id);
  if (!s.step()) return std::nullopt;
  return EmailCode{s.blob(0), s.int64(1), static_cast<int>(s.int64(2))};
}

void count_email_code_try(Conn& c, std::int64_t user_id) {
  // The database does the addition, so no attempt is lost to a count read earlier.
  auto s = c.prepare("UPDATE email_codes SET tries = tries + 1 WHERE user_id = ?1");
  s.bind(1, user_id).run();
}

void delete_email_code(Conn& c, std::int64_t user_id) {
  auto s = c.prepare("DELETE FROM email_codes WHERE user_id = ?1");
  s.bind(1, user_id).run();
}

}  // namespace lw::store
