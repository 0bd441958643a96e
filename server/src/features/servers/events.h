#pragma once
// What the servers feature tells connected clients.
#include <cstdint>
#include <string>

#include "api/services.h"

namespace lw::api::server_events {

// The user's list of servers changed (joined, created or left one).
void list_changed(Services& s, std::int64_t user_id, std::int64_t server_id);
// The server's details changed: its members fetch them again.
void updated(Services& s, std::int64_t server_id);
// Sent to each former member, since membership is gone by then.
void deleted(Services& s, std::int64_t user_id, std::int64_t server_id);
void member_joined(Services& s, std::int64_t server_id, std::int64_t user_id);
void member_left(Services& s, std::int64_t server_id, std::int64_t user_id);
void boosted(Services& s, std::int64_t server_id, const std::string& username);
// A member left or was removed: their own list of servers changed, and who sees their presence.
void membership_ended(Services& s, std::int64_t server_id, std::int64_t user_id);

}  // namespace lw::api::server_events
