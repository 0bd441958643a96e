#include "perm/rule.h"

#include <algorithm>

#include "protocol/protocol.h"

namespace lw::perm {

namespace flags = lw::protocol::perm;

std::uint64_t timeout_keeps() { return flags::VIEW_CHANNEL | flags::READ_MESSAGE_HISTORY; }

std::uint64_t base(const ServerRoles& server, const Member& m) {
  std::uint64_t set = 0;
  if (auto it = server.roles.find(server.everyone_id); it != server.roles.end()) set = it->second.flags;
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

std::uint64_t channel_set(const ServerRoles& server, const Member& m, std::span<const Overwrite> overwrites) {
  if (is_administrator(server, m)) return lw::protocol::k_all_permissions;
  auto set = base(server, m);
  const Overwrite* everyone = nullptr;
  const Overwrite* own = nullptr;
  std::uint64_t role_allow = 0, role_deny = 0;
  for (const auto& o : overwrites) {
    if (o.member) {
      if (o.target_id == m.user_id) own = &o;
    } else if (o.target_id == server.everyone_id) {
      everyone = &o;
    } else if (std::find(m.role_ids.begin(), m.role_ids.end(), o.target_id) != m.role_ids.end()) {
      role_allow |= o.allow;
      role_deny |= o.deny;
    }
  }
  if (everyone) set = (set & ~everyone->deny) | everyone->allow;
  set = (set & ~role_deny) | role_allow;
  if (own) set = (set & ~own->deny) | own->allow;
  if (!(set & flags::VIEW_CHANNEL)) return 0;
  return m.timed_out ? set & timeout_keeps() : set;
}

int top_position(const ServerRoles& server, const Member& m) {
  if (m.user_id == server.owner_id) return k_owner_top;
  int top = 0;
  for (auto id : m.role_ids)
    if (auto it = server.roles.find(id); it != server.roles.end()) top = std::max(top, it->second.position);
  return top;
}

}  // namespace lw::perm
