#pragma once
// The one answer to "may this member…": REST handlers and the gateway's delivery both ask here, so
// a read and the events about it can never disagree.
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "perm/rule.h"
#include "store/communities.h"

namespace lw::perm {

// A server's roles and one member's standing in it, read together.
struct Standing {
  ServerRoles server;
  Member member;
  std::uint64_t flags() const { return server_set(server, member); }
  bool administrator() const { return is_administrator(server, member); }
  int top() const { return top_position(server, member); }
};

ServerRoles read_roles(store::Conn& c, const store::ServerRow& server);
// nullopt when the server is gone or the user is not a member of it.
std::optional<Standing> read_standing(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                                      std::int64_t now_ms);

// The member's set in the server; 0 for non-members.
std::uint64_t in_server(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now_ms);
// The member's set in one of the server's channels; 0 for non-members.
std::uint64_t in_channel(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id,
                         std::int64_t now_ms);
std::uint64_t in_channel(store::Conn& c, const Standing& who, std::int64_t channel_id);
bool may_view(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id, std::int64_t now_ms);
// The server's channels the member may view, in stored order.
std::vector<store::ChannelRow> viewable_channels(store::Conn& c, const Standing& who, std::int64_t server_id);
// Every channel the user may view now, in all the servers they are a member of.
std::vector<std::int64_t> viewable_channel_ids(store::Conn& c, std::int64_t user_id, std::int64_t now_ms);

}  // namespace lw::perm
