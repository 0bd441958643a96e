/*
 * Turns a message id into the message, its channel and the caller's access to its server.
 * readable_message parses the id and opens the read; readable_message_in does the checks on a
 * connection that is already open, so it can also run inside a larger read or write.
 */
#include "features/shared/message_access.h"

#include <utility>

#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api {

Expected<ReadableMessage> readable_message_in(store::Conn& c, const Caller& caller, std::int64_t message_id,
                                              std::int64_t now) {
  // The server id is tested before it is dereferenced further down. An expiry equal to `now`
  // already counts as past: expires_at 1000 at now 1000 is refused.
  auto m = store::message_by_id(c, message_id);
  // Conversations have no server yet; a message waiting for its files or past its time is nobody's.
  if (!m || !m->server_id || m->pending_until || (m->expires_at && *m->expires_at <= now))
    return ApiError(404, k_message_not_found);
  // Errors from the access lookups are replaced, not passed on: their own status or text could
  // reveal that the message exists.
  auto a = server_access_in(c, caller, *m->server_id, now);
  if (!a) return ApiError(404, k_message_not_found);
  auto ch = server_channel_in(c, *a, m->channel_id);
  if (!ch || !a->has(lw::protocol::perm::READ_MESSAGE_HISTORY)) return ApiError(404, k_message_not_found);
  return ReadableMessage{std::move(*a), std::move(*ch), std::move(*m)};
}

Expected<ReadableMessage> readable_message(Services& s, const Caller& caller, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_message_not_found);
  return stored(
      s.db.read([&](store::Conn& c) { return readable_message_in(c, caller, *id, s.clock.now_ms()); }));
}

}  // namespace lw::api
