#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lw::store {

class Conn;

struct SessionRow {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t access_expires_at = 0;
  std::int64_t refresh_expires_at = 0;
  std::string device;
  std::string ip;
  std::int64_t created_at = 0;
  std::int64_t last_seen = 0;
};

struct NewSession {
  std::int64_t id, user_id;
  std::string access_hash;
  std::int64_t access_expires_at;
  std::string refresh_hash;
  std::int64_t refresh_expires_at;
  std::string device, ip;
  std::int64_t now;
};

void insert_session(Conn& c, const NewSession& s);
std::optional<SessionRow> session_by_access(Conn& c, const std::string& access_hash);
std::optional<SessionRow> session_by_refresh(Conn& c, const std::string& refresh_hash);
// The live session that once held this refresh token, if any.
std::optional<std::int64_t> session_of_retired_refresh(Conn& c, const std::string& refresh_hash);

// Replaces both tokens; the old refresh token is remembered to detect its reuse.
void rotate_session(Conn& c, std::int64_t session_id, const std::string& old_refresh_hash,
                    const std::string& access_hash, std::int64_t access_expires_at,
                    const std::string& refresh_hash, std::int64_t refresh_expires_at, std::int64_t now);
void touch_session(Conn& c, std::int64_t session_id, std::int64_t now);
bool delete_session(Conn& c, std::int64_t session_id, std::int64_t user_id);
// The session exists and its refresh token has not expired.
bool session_alive(Conn& c, std::int64_t session_id, std::int64_t now);
std::vector<SessionRow> sessions_of_user(Conn& c, std::int64_t user_id, std::int64_t now);
// Drops expired sessions, and the memory of refresh tokens retired before `retired_before`
// (a token that old has expired anyway, so its replay is refused without it).
void delete_expired_sessions(Conn& c, std::int64_t now, std::int64_t retired_before);

}  // namespace lw::store
