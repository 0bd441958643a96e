#pragma once
// Hands an event to the gateway, when there is one; features name the audience, and who may
// actually receive it is decided at delivery.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/services.h"

namespace lw::api {

void publish(Services& s, gateway::Audience to, std::string_view type, nlohmann::json data);
// To every member of a server; `server_id` is added to the data.
void publish_server(Services& s, std::int64_t server_id, std::string_view type,
                    nlohmann::json data = nlohmann::json::object());
// To the members who may view the channel when it is delivered; `server_id` is added to the data.
void publish_channel(Services& s, std::int64_t server_id, std::int64_t channel_id, std::string_view type,
                     nlohmann::json data);

}  // namespace lw::api
