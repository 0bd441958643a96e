#pragma once
// What the message routes tell a channel's readers; who may receive each is decided at delivery.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "api/services.h"

namespace lw::api::message_events {

// `pending` when files were announced and have not come yet.
void created(Services& s, std::int64_t server_id, std::int64_t channel_id, nlohmann::json message,
             bool pending);
void updated(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
             const std::string& content, std::int64_t edited_at);
void deleted(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id);
void pin_changed(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
                 bool pinned);

}  // namespace lw::api::message_events
