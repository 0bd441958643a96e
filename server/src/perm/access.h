#pragma once
// The one answer to "may this member…": REST handlers and the gateway's delivery both ask here, so
// a read and the events about it can never disagree.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "store/communities.h"

namespace lw::perm {

// The member's set in the server: the owner and administrators hold every flag; 0 for non-members.
std::uint64_t in_server(store::Conn& c, std::int64_t server_id, std::int64_t user_id);
// The member's set in one of the server's channels.
std::uint64_t in_channel(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id);
bool may_view(store::Conn& c, const store::ChannelRow& channel, std::int64_t user_id);
// Of the candidates, those who may view the channel; none when it no longer exists.
std::unordered_set<std::int64_t> channel_viewers(store::Conn& c, std::int64_t channel_id,
                                                 const std::vector<std::int64_t>& candidates);

}  // namespace lw::perm
