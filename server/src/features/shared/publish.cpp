/*
 * Sends events to the gateway hub; the server and channel variants add the server id and then go
 * through publish. Without a hub the event is dropped silently and the caller carries on.
 */
#include "features/shared/publish.h"

#include <string>

#include "util/ids.h"

namespace lw::api {

void publish(Services& s, gateway::Audience to, std::string_view type, nlohmann::json data) {
  if (s.hub) s.hub->publish(to, std::string(type), std::move(data));
}

void publish_server(Services& s, std::int64_t server_id, std::string_view type, nlohmann::json data) {
  // `data` must be an object or null, since a string key on another JSON type throws. An existing
  // "server_id" is overwritten.
  data["server_id"] = id_to_string(server_id);
  publish(s, {gateway::Audience::Kind::ServerMembers, server_id}, type, std::move(data));
}

void publish_channel(Services& s, std::int64_t server_id, std::int64_t channel_id, std::string_view type,
                     nlohmann::json data) {
  data["server_id"] = id_to_string(server_id);
  publish(s, {gateway::Audience::Kind::ChannelReaders, channel_id}, type, std::move(data));
}

}  // namespace lw::api
