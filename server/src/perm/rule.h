#pragma once
// The permission rule itself, over values already read: no database, so that the routes, the
// gateway's delivery and the benchmarks all run exactly this.
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lw::perm {

struct Role {
  std::uint64_t flags = 0;
  int position = 0;
};

// A server as the rule sees it.
struct ServerRoles {
  std::int64_t owner_id = 0;
  std::int64_t everyone_id = 0;
  std::unordered_map<std::int64_t, Role> roles;  // the everyone role included
};

struct Member {
  std::int64_t user_id = 0;
  std::vector<std::int64_t> role_ids;  // the everyone role not included
  bool timed_out = false;
};

struct Overwrite {
  std::int64_t target_id = 0;
  bool member = false;  // else a role
  std::uint64_t allow = 0, deny = 0;
};

// A channel's overwrites by target, as the rule applies them.
struct ChannelOverwrites {
  struct Pair {
    std::uint64_t allow = 0, deny = 0;
  };
  std::unordered_map<std::int64_t, Pair> roles;    // the everyone role's included
  std::unordered_map<std::int64_t, Pair> members;  // by user id
  static ChannelOverwrites index(std::span<const Overwrite> overwrites);
};

// What a member in a timeout keeps.
std::uint64_t timeout_keeps();

// The everyone role and every role of the member.
std::uint64_t base(const ServerRoles& server, const Member& m);
// The owner, or a member whose base holds ADMINISTRATOR: every flag everywhere, no overwrite applies.
bool is_administrator(const ServerRoles& server, const Member& m);
std::uint64_t server_set(const ServerRoles& server, const Member& m);
// Overwrites of the everyone role first, then the member's roles together (allow wins among
// roles), then the member's own; nothing at all without VIEW_CHANNEL.
std::uint64_t channel_set(const ServerRoles& server, const Member& m, std::span<const Overwrite> overwrites);
std::uint64_t channel_set(const ServerRoles& server, const Member& m, const ChannelOverwrites& overwrites);
// The same with the member's base already at hand (the delivery path computes it once per member).
std::uint64_t channel_set(std::uint64_t base, bool administrator, const Member& m, std::int64_t everyone_id,
                          const ChannelOverwrites& overwrites);

// Posting a message in a channel of this type with this channel set: an announcement channel takes
// MANAGE_MESSAGES or SEND_ANNOUNCEMENTS (moderators publish there), any other SEND_MESSAGES.
bool may_post(std::string_view channel_type, std::uint64_t channel_set);

// The owner stands above every role; anyone else at the highest position among their roles (the
// everyone role's position, 0, when they have none).
inline constexpr int k_owner_top = INT_MAX;
int top_position(const ServerRoles& server, const Member& m);

}  // namespace lw::perm
