/*
 * Turns channel changes into gateway events. Each function fixes an event type, a payload and an
 * audience: the channel's, the whole server's or a single user's. Ids are sent as strings.
 */
#include "features/channels/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::channel_events {

namespace type = lw::protocol::type;
using gateway::Audience;

void created(Services& s, std::int64_t server_id, std::int64_t channel_id, const nlohmann::json& channel) {
  publish_channel(s, server_id, channel_id, type::CHANNEL_CREATE, {{"channel", channel}});
}

void updated(Services& s, std::int64_t server_id, std::int64_t channel_id, const nlohmann::json& channel) {
  publish_channel(s, server_id, channel_id, type::CHANNEL_UPDATE, {{"channel", channel}});
}

// Shares CHANNEL_UPDATE with updated but sends just the id, so a receiver must not count on a
// channel object in that event.
void changed(Services& s, std::int64_t server_id, std::int64_t channel_id) {
  publish_channel(s, server_id, channel_id, type::CHANNEL_UPDATE, {{"channel_id", id_to_string(channel_id)}});
}

void hidden_changed(Services& s, std::int64_t user_id, std::int64_t server_id, std::int64_t channel_id) {
  publish(s, {Audience::Kind::User, user_id}, type::CHANNEL_UPDATE,
          {{"server_id", id_to_string(server_id)}, {"channel_id", id_to_string(channel_id)}});
}

// Addressed to the server rather than the channel, with nothing about it but its id.
void deleted(Services& s, std::int64_t server_id, std::int64_t channel_id) {
  publish_server(s, server_id, type::CHANNEL_DELETE, {{"channel_id", id_to_string(channel_id)}});
}

// Carries no order: receivers learn only that it changed.
void reordered(Services& s, std::int64_t server_id) { publish_server(s, server_id, type::CHANNELS_REORDER); }

void archive_changed(Services& s, std::int64_t server_id, std::int64_t channel_id, bool archived) {
  publish_channel(s, server_id, channel_id, type::CHANNEL_ARCHIVE_UPDATE,
                  {{"channel_id", id_to_string(channel_id)}, {"archived", archived}});
}

}  // namespace lw::api::channel_events
