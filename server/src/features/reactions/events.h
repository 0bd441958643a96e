#pragma once
// What reacting tells a channel's readers; who may receive it is decided at delivery.
#include <cstdint>
#include <string>

#include "api/services.h"

namespace lw::api::reaction_events {

void added(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
           const std::string& emoji, std::int64_t user_id);
void removed(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
             const std::string& emoji, std::int64_t user_id);

}  // namespace lw::api::reaction_events
