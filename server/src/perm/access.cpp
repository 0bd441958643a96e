#include "perm/access.h"

#include "protocol/protocol.h"
#include "store/database.h"

namespace lw::perm {

namespace flags = lw::protocol::perm;

namespace {

std::uint64_t from_roles(std::uint64_t roles) {
  return (roles & flags::ADMINISTRATOR) ? lw::protocol::k_all_permissions : roles;
}

}  // namespace

std::uint64_t in_server(store::Conn& c, std::int64_t server_id, std::int64_t user_id) {
  auto server = store::server_by_id(c, server_id);
  if (!server || !store::is_member(c, server_id, user_id)) return 0;
  if (server->owner_id == user_id) return lw::protocol::k_all_permissions;
  return from_roles(store::role_flags_of_member(c, server_id, user_id));
}

std::uint64_t in_channel(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id) {
  auto set = in_server(c, channel.server_id, user_id);
  return (set & flags::VIEW_CHANNEL) ? set : 0;
}

bool may_view(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id) {
  return (in_channel(c, channel, user_id) & flags::VIEW_CHANNEL) != 0;
}

std::unordered_set<std::int64_t> channel_viewers(store::Conn& c, std::int64_t channel_id,
                                                 const std::vector<std::int64_t>& candidates) {
  auto channel = store::channel_by_id(c, channel_id);
  if (!channel) return {};
  auto members = store::members_among(c, channel->server_id, candidates);
  // Roles only add rights: when the everyone role may view, every member may, without a
  // per-member read.
  if (from_roles(store::everyone_flags(c, channel->server_id)) & flags::VIEW_CHANNEL) return members;
  std::unordered_set<std::int64_t> out;
  for (auto user : members)
    if (may_view(c, *channel, user)) out.insert(user);
  return out;
}

}  // namespace lw::perm
