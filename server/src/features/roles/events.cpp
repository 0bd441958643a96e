/*
 * Publishes one event to a server for each kind of role change. The events carry no role or member
 * data; only a change of channel permissions adds which channel it was.
 */
#include "features/roles/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::role_events {

namespace type = lw::protocol::type;

void created(Services& s, std::int64_t server_id) { publish_server(s, server_id, type::ROLE_CREATE); }
void updated(Services& s, std::int64_t server_id) { publish_server(s, server_id, type::ROLE_UPDATE); }
void deleted(Services& s, std::int64_t server_id) { publish_server(s, server_id, type::ROLE_DELETE); }

void member_roles_changed(Services& s, std::int64_t server_id) {
  publish_server(s, server_id, type::MEMBER_ROLE_UPDATE);
}

void channel_permissions_changed(Services& s, std::int64_t server_id, std::int64_t channel_id) {
  // Sent as text, since JSON readers that keep numbers as doubles lose exactness above 2^53.
  publish_server(s, server_id, type::CHANNEL_PERMISSION_UPDATE, {{"channel_id", id_to_string(channel_id)}});
}

}  // namespace lw::api::role_events
