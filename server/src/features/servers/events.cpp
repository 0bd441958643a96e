/*
 * Turns changes to servers and memberships into gateway events, addressed either to one user or to
 * a whole server. Events about a user's own list, or about a server that is gone, go to the user
 * directly, since that user may no longer be among the server's members. Nothing is stored here,
 * so callers publish once their write has succeeded.
 */
#include "features/servers/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::server_events {

namespace type = lw::protocol::type;
using gateway::Audience;

void list_changed(Services& s, std::int64_t user_id, std::int64_t server_id) {
  publish(s, {Audience::Kind::User, user_id}, type::SERVER_UPDATE, {{"server_id", id_to_string(server_id)}});
}

void updated(Services& s, std::int64_t server_id) { publish_server(s, server_id, type::SERVER_UPDATE); }

void deleted(Services& s, std::int64_t user_id, std::int64_t server_id) {
  publish(s, {Audience::Kind::User, user_id}, type::SERVER_DELETE, {{"server_id", id_to_string(server_id)}});
}

void member_joined(Services& s, std::int64_t server_id, std::int64_t user_id) {
  publish_server(s, server_id, type::MEMBER_JOIN, {{"user_id", id_to_string(user_id)}});
}

void member_left(Services& s, std::int64_t server_id, std::int64_t user_id) {
  publish_server(s, server_id, type::MEMBER_LEAVE, {{"user_id", id_to_string(user_id)}});
}

void boosted(Services& s, std::int64_t server_id, const std::string& username) {
  publish_server(s, server_id, type::SERVER_BOOST, {{"username", username}});
}

void membership_ended(Services& s, std::int64_t server_id, std::int64_t user_id) {
  list_changed(s, user_id, server_id);
  // The hub is optional; without one the presence step is skipped.
  if (s.hub) s.hub->presence_changed(user_id);
}

}  // namespace lw::api::server_events
