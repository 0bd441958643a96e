/*
 * Publishes category creation and deletion to a server's audience; creation carries the caller's
 * ready-made JSON, while deletion sends just the id as a string, since the row is gone.
 */
#include "features/categories/events.h"

#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::category_events {

namespace type = lw::protocol::type;

void created(Services& s, std::int64_t server_id, const nlohmann::json& category) {
  publish_server(s, server_id, type::CATEGORY_CREATE, {{"category", category}});
}

void deleted(Services& s, std::int64_t server_id, std::int64_t category_id) {
  publish_server(s, server_id, type::CATEGORY_DELETE, {{"category_id", id_to_string(category_id)}});
}

}  // namespace lw::api::category_events
