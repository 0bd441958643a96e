/*
 * Publishes a reaction's arrival or removal to its channel; both functions send the same payload
 * and differ only in event type. Neither checks that anything changed, so callers must call them
 * only after a write that reported a change.
 */
#include "features/reactions/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::reaction_events {

namespace {

// Ids go out as strings, since JavaScript numbers lose precision above 2^53.
nlohmann::json data(std::int64_t channel_id, std::int64_t message_id, const std::string& emoji,
                    std::int64_t user_id) {
  return {{"channel_id", id_to_string(channel_id)},
          {"message_id", id_to_string(message_id)},
          {"emoji", emoji},
          {"user_id", id_to_string(user_id)}};
}

}  // namespace

void added(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
           const std::string& emoji, std::int64_t user_id) {
  publish_channel(s, server_id, channel_id, lw::protocol::type::REACTION_ADD,
                  data(channel_id, message_id, emoji, user_id));
}

void removed(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
             const std::string& emoji, std::int64_t user_id) {
  publish_channel(s, server_id, channel_id, lw::protocol::type::REACTION_REMOVE,
                  data(channel_id, message_id, emoji, user_id));
}

}  // namespace lw::api::reaction_events
