#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lw::store {

class Conn;

struct UserRow {
  std::int64_t id = 0;
  std::string username;
  std::string discriminator;
  std::string email;
  std::string password_hash;
  bool email_verified = false;
  std::optional<std::string> avatar, banner;
  std::string status = "online";
  std::optional<std::string> custom_status, custom_status_emoji, bio, pronouns, birthday;
  bool focus_mode = false;
  std::optional<std::string> totp_secret;   // sealed
  std::optional<std::string> totp_pending;  // sealed, while set-up waits for confirmation
  std::int64_t totp_last_step = 0;
  std::int64_t created_at = 0;
};

struct NewUser {
  std::int64_t id;
  std::string username, username_key, discriminator, email, password_hash;
  std::int64_t created_at;
};

enum class Taken { None, Username, Email };

Taken find_taken(Conn& c, const std::string& username_key, const std::string& email);
void insert_user(Conn& c, const NewUser& u);
std::optional<UserRow> user_by_id(Conn& c, std::int64_t id);
std::optional<UserRow> user_by_email(Conn& c, const std::string& email);

void set_email_verified(Conn& c, std::int64_t user_id);
// Renames the user; false when another account holds the same `username_key`.
bool set_username(Conn& c, std::int64_t user_id, const std::string& username,
                  const std::string& username_key);
void set_totp_pending(Conn& c, std::int64_t user_id, const std::optional<std::string>& sealed);
// Moves the pending secret to the active one and activates the pending recovery codes.
void enable_totp(Conn& c, std::int64_t user_id, std::int64_t accepted_step);
void disable_totp(Conn& c, std::int64_t user_id);
// Records the step of an accepted code; false when a later or equal step was already used.
bool advance_totp_step(Conn& c, std::int64_t user_id, std::int64_t step);

void replace_pending_recovery_codes(Conn& c, std::int64_t user_id, const std::vector<std::string>& hashes);
// Marks an unused active code as used; false when there is none with that hash.
bool use_recovery_code(Conn& c, std::int64_t user_id, const std::string& hash, std::int64_t now);

struct EmailCode {
  std::string code_hash;
  std::int64_t expires_at = 0;
  int tries = 0;
};
void put_email_code(Conn& c, std::int64_t user_id, const std::string& hash, std::int64_t expires);
std::optional<EmailCode> email_code(Conn& c, std::int64_t user_id);
void count_email_code_try(Conn& c, std::int64_t user_id);
void delete_email_code(Conn& c, std::int64_t user_id);

}  // namespace lw::store
