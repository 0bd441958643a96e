/*
 * Resolves a route's ids to a caller's standing, in two layers. The functions taking a connection
 * do the checks within a read or write already open, and those taking Services parse the id text
 * and open a read around them. Standing in the server comes first, then the channel replaces its
 * perms. Since that read is over before a route writes, still_member and channel_still_there
 * repeat the existence and membership checks inside the write.
 */
#include "features/shared/access.h"

#include "perm/access.h"
#include "store/database.h"
#include "util/ids.h"

namespace lw::api {

Expected<Ok> still_member(store::Conn& c, const Access& a) {
  if (!store::is_member(c, a.server.id, a.caller.user_id)) return ApiError(404, k_no_server);
  return Ok{};
}

Expected<Ok> channel_still_there(store::Conn& c, const Access& a, std::int64_t channel_id) {
  auto ch = store::channel_by_id(c, channel_id);
  if (!ch || ch->server_id != a.server.id || !store::is_member(c, a.server.id, a.caller.user_id))
    return ApiError(404, k_no_channel);
  return Ok{};
}

Expected<Access> server_access_in(store::Conn& c, const Caller& caller, std::int64_t server_id,
                                  std::int64_t now) {
  auto server = store::server_by_id(c, server_id);
  if (!server) return ApiError(404, k_no_server);
  auto who = perm::read_standing(c, server_id, caller.user_id, now);
  if (!who) return ApiError(404, k_no_server);
  // Computed before the return, since the initialisers there run left to right and `who` would
  // already have been moved from.
  auto perms = who->flags();
  return Access{caller, std::move(*server), std::move(*who), perms};
}

Expected<store::ChannelRow> server_channel_in(store::Conn& c, Access& a, std::int64_t channel_id) {
  auto ch = store::channel_by_id(c, channel_id);
  // A channel of another server is answered like a missing one, so ids cannot be probed through a
  // server the caller belongs to.
  if (!ch || ch->server_id != a.server.id) return ApiError(404, k_no_channel);
  auto perms = perm::in_channel(c, a.who, ch->id);
  if (!(perms & lw::protocol::perm::VIEW_CHANNEL)) return ApiError(404, k_no_channel);
  // Set only once the channel is known to be visible; on an error the server-wide set stays in
  // place.
  a.perms = perms;
  return std::move(*ch);
}

Expected<Access> server_access(Services& s, const Caller& caller, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_server);
  return stored(
      s.db.read([&](store::Conn& c) { return server_access_in(c, caller, *id, s.clock.now_ms()); }));
}

Expected<store::ChannelRow> server_channel(Services& s, Access& a, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  return stored(s.db.read([&](store::Conn& c) { return server_channel_in(c, a, *id); }));
}

Expected<std::pair<Access, store::ChannelRow>> channel_access(Services& s, const Caller& caller,
                                                              const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  // This first lookup only finds which server the channel belongs to; nothing of it is returned
  // until membership and visibility have been checked below.
  LW_TRY(ch, stored(s.db.read([&](store::Conn& c) { return store::channel_by_id(c, *id); })));
  if (!ch) return ApiError(404, k_no_channel);
  auto a = server_access(s, caller, id_to_string(ch->server_id));
  // A 404 about the server is reworded to speak of the channel, so an outsider cannot tell that
  // the channel exists. Other errors pass through unchanged.
  if (!a) return a.error().status == 404 ? ApiError(404, k_no_channel) : std::move(a.error());
  LW_TRY(row, server_channel(s, *a, id_text));
  return std::pair(std::move(*a), std::move(row));
}

}  // namespace lw::api
