/*
 * Passes account presence changes on to the gateway hub, and does nothing when the services have
 * no hub.
 */
#include "features/account/events.h"

#include "features/shared/fields.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::account_events {

void presence_changed(Services& s, std::int64_t user_id) {
  if (s.hub) s.hub->presence_changed(user_id);
}

void custom_status_changed(Services& s, std::int64_t user_id, const std::optional<std::string>& text,
                           const std::optional<std::string>& emoji) {
  if (!s.hub) return;
  // A PRESENCE_UPDATE: to the user's own connections and to those who see them.
  static_assert(lw::protocol::is_server_event(lw::protocol::type::PRESENCE_UPDATE));
  nlohmann::json event = {
      {"user_id", id_to_string(user_id)}, {"custom_status", opt(text)}, {"custom_status_emoji", opt(emoji)}};
  // The status comes from the hub's visible_status rather than from the stored choice, because
  // this same event also reaches other users.
  event["status"] = s.hub->visible_status(user_id);
  s.hub->publish_presence(user_id, event);
}

}  // namespace lw::api::account_events
