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

Expected<Access> server_access(Services& s, const Caller& caller, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_server);
  LW_TRY(row,
         stored(s.db.read([&](store::Conn& c) -> std::optional<std::pair<store::ServerRow, std::uint64_t>> {
           auto server = store::server_by_id(c, *id);
           if (!server || !store::is_member(c, *id, caller.user_id)) return std::nullopt;
           return std::pair(*server, perm::in_server(c, *id, caller.user_id));
         })));
  if (!row) return ApiError(404, k_no_server);
  return Access{caller, row->first, row->second};
}

Expected<store::ChannelRow> server_channel(Services& s, const Access& a, const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  LW_TRY(row, stored(s.db.read([&](store::Conn& c) -> std::optional<store::ChannelRow> {
           auto ch = store::channel_by_id(c, *id);
           if (!ch || ch->server_id != a.server.id || !perm::may_view(c, *ch, a.caller.user_id))
             return std::nullopt;
           return ch;
         })));
  if (!row) return ApiError(404, k_no_channel);
  return *row;
}

Expected<std::pair<Access, store::ChannelRow>> channel_access(Services& s, const Caller& caller,
                                                              const std::string& id_text) {
  auto id = parse_id(id_text);
  if (!id) return ApiError(404, k_no_channel);
  LW_TRY(
      row,
      stored(s.db.read([&](store::Conn& c)
                           -> std::optional<std::tuple<store::ChannelRow, store::ServerRow, std::uint64_t>> {
        auto ch = store::channel_by_id(c, *id);
        if (!ch || !perm::may_view(c, *ch, caller.user_id)) return std::nullopt;
        auto server = store::server_by_id(c, ch->server_id);
        if (!server) return std::nullopt;
        return std::tuple(*ch, *server, perm::in_server(c, ch->server_id, caller.user_id));
      })));
  if (!row) return ApiError(404, k_no_channel);
  auto& [ch, server, perms] = *row;
  return std::pair(Access{caller, server, perms}, ch);
}

}  // namespace lw::api
