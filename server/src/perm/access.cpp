/*
 * Loads roles, membership and overwrites from the store and passes them to the rule functions,
 * which do the deciding. read_standing gathers what is needed about one member, and the server and
 * channel answers are derived from it. A Standing is a snapshot: later changes to roles or
 * membership show only after another read.
 */
#include "perm/access.h"

#include <map>

#include "protocol/protocol.h"
#include "store/database.h"
#include "store/permissions.h"

namespace lw::perm {

namespace flags = lw::protocol::perm;

namespace {

Overwrite to_rule(const store::OverwriteRow& o) { return {o.target_id, o.member, o.allow, o.deny}; }

std::vector<Overwrite> channel_overwrites(store::Conn& c, std::int64_t channel_id) {
  std::vector<Overwrite> out;
  for (const auto& o : store::overwrites_of(c, channel_id)) out.push_back(to_rule(o));
  return out;
}

// The timeout is over at the very millisecond it names: until 5000, a member is free again at
// 5000. It is reduced to a bool here, so a Standing that is kept does not notice the timeout
// ending.
Member to_member(store::MemberStanding s, std::int64_t now_ms) {
  return {s.user_id, std::move(s.role_ids), s.timeout_until && *s.timeout_until > now_ms};
}

}  // namespace

ServerRoles read_roles(store::Conn& c, const store::ServerRow& server) {
  ServerRoles out;
  out.owner_id = server.owner_id;
  for (const auto& r : store::roles_of(c, server.id)) {
    out.roles[r.id] = {r.permissions, r.position};
    // The everyone role is found by its mark and its id remembered, since the rules treat it apart
    // from the other roles.
    if (r.is_everyone) out.everyone_id = r.id;
  }
  return out;
}

std::optional<Standing> read_standing(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                                      std::int64_t now_ms) {
  auto server = store::server_by_id(c, server_id);
  if (!server) return std::nullopt;
  auto member = store::standing(c, server_id, user_id);
  if (!member) return std::nullopt;
  return Standing{read_roles(c, *server), to_member(std::move(*member), now_ms)};
}

std::uint64_t in_server(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now_ms) {
  auto who = read_standing(c, server_id, user_id, now_ms);
  return who ? who->flags() : 0;
}

// `who` must have been read for the server that owns the channel; nothing here checks it.
// Administrators are answered first, which saves the overwrite query without changing the result.
std::uint64_t in_channel(store::Conn& c, const Standing& who, std::int64_t channel_id) {
  if (who.administrator()) return lw::protocol::k_all_permissions;
  auto overwrites = channel_overwrites(c, channel_id);
  return channel_set(who.server, who.member, overwrites);
}

std::uint64_t in_channel(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id,
                         std::int64_t now_ms) {
  auto who = read_standing(c, channel.server_id, user_id, now_ms);
  return who ? in_channel(c, *who, channel.id) : 0;
}

bool may_view(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id, std::int64_t now_ms) {
  return (in_channel(c, channel, user_id, now_ms) & flags::VIEW_CHANNEL) != 0;
}

std::vector<store::ChannelRow> viewable_channels(store::Conn& c, const Standing& who,
                                                 std::int64_t server_id) {
  auto channels = store::channels_of(c, server_id);
  if (who.administrator()) return channels;
  std::map<std::int64_t, std::vector<Overwrite>> by_channel;
  // One query fetches the overwrites of the whole server, instead of one per channel.
  for (const auto& o : store::overwrites_in_server(c, server_id))
    by_channel[o.channel_id].push_back(to_rule(o));
  std::vector<store::ChannelRow> out;
  for (auto& ch : channels) {
    auto it = by_channel.find(ch.id);
    // A channel without overwrites keeps this empty span, so the member's roles alone decide.
    std::span<const Overwrite> ows;
    if (it != by_channel.end()) ows = it->second;
    if (channel_set(who.server, who.member, ows) & flags::VIEW_CHANNEL) out.push_back(std::move(ch));
  }
  return out;
}

std::vector<std::int64_t> viewable_channel_ids(store::Conn& c, std::int64_t user_id, std::int64_t now_ms) {
  std::vector<std::int64_t> out;
  for (const auto& server : store::servers_of_user(c, user_id)) {
    auto who = read_standing(c, server.id, user_id, now_ms);
    // The server or the membership may have gone since the list was read; such a server is
    // skipped.
    if (!who) continue;
    for (const auto& ch : viewable_channels(c, *who, server.id)) out.push_back(ch.id);
  }
  return out;
}

}  // namespace lw::perm
