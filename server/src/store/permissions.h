#pragma once
// What the permission rule reads: members' roles and timeouts, and channels' overwrites. The roles
// feature writes them.
#include <cstdint>
#include <optional>
#include <vector>

#include "store/communities.h"

namespace lw::store {

struct OverwriteRow {
  std::int64_t channel_id = 0;
  std::int64_t target_id = 0;
  bool member = false;  // else the target is a role
  std::uint64_t allow = 0, deny = 0;
};

struct MemberStanding {
  std::int64_t user_id = 0;
  std::vector<std::int64_t> role_ids;
  std::optional<std::int64_t> timeout_until;  // ms since the epoch
};

// Changes with every write that can change what a member of the server may do (roles, who holds
// them, overwrites, membership, timeouts, the owner); nullopt when the server is gone.
std::optional<std::int64_t> access_version(Conn& c, std::int64_t server_id);
// Every member of the server, each with their roles.
std::vector<MemberStanding> standings_of(Conn& c, std::int64_t server_id);

std::vector<OverwriteRow> overwrites_of(Conn& c, std::int64_t channel_id);
std::optional<OverwriteRow> overwrite(Conn& c, std::int64_t channel_id, std::int64_t target_id);
// Every overwrite of the server's channels, by channel id then target.
std::vector<OverwriteRow> overwrites_in_server(Conn& c, std::int64_t server_id);
// nullopt when the user is not a member.
std::optional<MemberStanding> standing(Conn& c, std::int64_t server_id, std::int64_t user_id);
}  // namespace lw::store
