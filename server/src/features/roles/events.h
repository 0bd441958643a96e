#pragma once
// What the roles feature tells a server's members: a role or a channel's overwrites changed, so
// that every client refreshes what it shows and offers.
#include <cstdint>

#include "api/services.h"

namespace lw::api::role_events {

void created(Services& s, std::int64_t server_id);
void updated(Services& s, std::int64_t server_id);
void deleted(Services& s, std::int64_t server_id);
void member_roles_changed(Services& s, std::int64_t server_id);
void channel_permissions_changed(Services& s, std::int64_t server_id, std::int64_t channel_id);

}  // namespace lw::api::role_events
