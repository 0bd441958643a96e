/*
 * Turns a finished change to a message into an event for its channel: each function builds a small
 * JSON payload and hands it to publish_channel with the matching event type. Nothing here touches
 * the database, so the routes call these once their write has succeeded, with values they kept
 * from it. Ids travel as strings and times as ISO 8601 text.
 */
#include "features/messages/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"
#include "util/time.h"

namespace lw::api::message_events {

namespace type = lw::protocol::type;

void created(Services& s, std::int64_t server_id, std::int64_t channel_id, nlohmann::json message,
             bool pending) {
  nlohmann::json data = {{"message", std::move(message)}};
  // Added only when true, so a reader of the event must take a missing key as "no files awaited".
  if (pending) data["pending_attachments"] = true;
  publish_channel(s, server_id, channel_id, type::MESSAGE_CREATE, std::move(data));
}

void updated(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
             const std::string& content, std::int64_t edited_at) {
  publish_channel(s, server_id, channel_id, type::MESSAGE_UPDATE,
                  {{"channel_id", id_to_string(channel_id)},
                   {"message_id", id_to_string(message_id)},
                   {"content", content},
                   {"edited_at", iso8601(edited_at)}});
}

void deleted(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id) {
  publish_channel(s, server_id, channel_id, type::MESSAGE_DELETE,
                  {{"channel_id", id_to_string(channel_id)}, {"message_id", id_to_string(message_id)}});
}

void pin_changed(Services& s, std::int64_t server_id, std::int64_t channel_id, std::int64_t message_id,
                 bool pinned) {
  publish_channel(s, server_id, channel_id, type::MESSAGE_PIN_UPDATE,
                  {{"channel_id", id_to_string(channel_id)},
                   {"message_id", id_to_string(message_id)},
                   {"pinned", pinned}});
}

}  // namespace lw::api::message_events
