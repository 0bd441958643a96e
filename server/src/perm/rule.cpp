/*
 * Computes permissions as bit sets from data already in memory. Role flags are first joined into a
 * base set; owners and administrators then get everything, while others have channel overwrites
 * and timeouts applied. The channel_set overloads all end in the last one, which holds the order
 * of those steps.
 */
#include "perm/rule.h"

#include <algorithm>

#include "protocol/protocol.h"

namespace lw::perm {

namespace flags = lw::protocol::perm;

// Used as a mask, so a timeout never grants a right the member lacked.
std::uint64_t timeout_keeps() { return flags::VIEW_CHANNEL | flags::READ_MESSAGE_HISTORY; }

std::uint64_t base(const ServerRoles& server, const Member& m) {
  std::uint64_t set = 0;
  if (auto it = server.roles.find(server.everyone_id); it != server.roles.end()) set = it->second.flags;
  // Role ids unknown to the server are skipped.
  for (auto id : m.role_ids)
    if (auto it = server.roles.find(id); it != server.roles.end()) set |= it->second.flags;
  return set;
}

bool is_administrator(const ServerRoles& server, const Member& m) {
  return m.user_id == server.owner_id || (base(server, m) & flags::ADMINISTRATOR) != 0;
}

std::uint64_t server_set(const ServerRoles& server, const Member& m) {
  if (is_administrator(server, m)) return lw::protocol::k_all_permissions;
  auto set = base(server, m);
  return m.timed_out ? set & timeout_keeps() : set;
}

// Roles and members get separate maps, so equal ids cannot mix. For a repeated target the last
// overwrite wins.
ChannelOverwrites ChannelOverwrites::index(std::span<const Overwrite> overwrites) {
  ChannelOverwrites out;
  for (const auto& o : overwrites) (o.member ? out.members : out.roles)[o.target_id] = {o.allow, o.deny};
  return out;
}

std::uint64_t channel_set(const ServerRoles& server, const Member& m, std::span<const Overwrite> overwrites) {
  return channel_set(server, m, ChannelOverwrites::index(overwrites));
}

std::uint64_t channel_set(const ServerRoles& server, const Member& m, const ChannelOverwrites& overwrites) {
  auto set = base(server, m);
  bool administrator = m.user_id == server.owner_id || (set & flags::ADMINISTRATOR);
  return channel_set(set, administrator, m, server.everyone_id, overwrites);
}

// Later steps override earlier ones: everyone, then the member's roles, then the member alone. A
// bit denied to everyone but allowed by a role ends up set, unless the member's own overwrite
// denies it.
std::uint64_t channel_set(std::uint64_t set, bool administrator, const Member& m, std::int64_t everyone_id,
                          const ChannelOverwrites& overwrites) {
  if (administrator) return lw::protocol::k_all_permissions;
  if (auto it = overwrites.roles.find(everyone_id); it != overwrites.roles.end())
    set = (set & ~it->second.deny) | it->second.allow;
  if (!overwrites.roles.empty()) {
    // Collected over all roles before being applied, so role order does not matter: if one role
    // denies a bit and another allows it, it is allowed.
    std::uint64_t role_allow = 0, role_deny = 0;
    for (auto id : m.role_ids) {
      // Already applied above; counting it again would let its allow bits beat another role's
      // deny.
      if (id == everyone_id) continue;
      if (auto it = overwrites.roles.find(id); it != overwrites.roles.end()) {
        role_allow |= it->second.allow;
        role_deny |= it->second.deny;
      }
    }
    set = (set & ~role_deny) | role_allow;
  }
  if (!overwrites.members.empty())
    if (auto it = overwrites.members.find(m.user_id); it != overwrites.members.end())
      set = (set & ~it->second.deny) | it->second.allow;
  // Without the right to view, no other right in the channel counts.
  if (!(set & flags::VIEW_CHANNEL)) return 0;
  return m.timed_out ? set & timeout_keeps() : set;
}

// In announcement channels SEND_MESSAGES alone is not enough.
bool may_post(std::string_view channel_type, std::uint64_t set) {
  if (channel_type == "announcement")
    return (set & (flags::MANAGE_MESSAGES | flags::SEND_ANNOUNCEMENTS)) != 0;
  return (set & flags::SEND_MESSAGES) != 0;
}

int top_position(const ServerRoles& server, const Member& m) {
  if (m.user_id == server.owner_id) return k_owner_top;
  // Members without a known role rank at 0.
  int top = 0;
  for (auto id : m.role_ids)
    if (auto it = server.roles.find(id); it != server.roles.end()) top = std::max(top, it->second.position);
  return top;
}

}  // namespace lw::perm
