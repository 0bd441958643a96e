#pragma once
// What the channels feature tells connected clients.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/services.h"

namespace lw::api::channel_events {

// Events naming or describing a channel reach only those who may view it.
void created(Services& s, std::int64_t server_id, std::int64_t channel_id, const nlohmann::json& channel);
void updated(Services& s, std::int64_t server_id, std::int64_t channel_id, const nlohmann::json& channel);
// Something about the channel changed that its members fetch again (its place, its tags).
void changed(Services& s, std::int64_t server_id, std::int64_t channel_id);
// Hiding is personal: only the user's other connections hear of it.
void hidden_changed(Services& s, std::int64_t user_id, std::int64_t server_id, std::int64_t channel_id);
void deleted(Services& s, std::int64_t server_id, std::int64_t channel_id);
void reordered(Services& s, std::int64_t server_id);
void archive_changed(Services& s, std::int64_t server_id, std::int64_t channel_id, bool archived);

}  // namespace lw::api::channel_events
