#pragma once
// Who may view a channel, asked on every delivery. A server's roles, members and overwrites are
// read once and kept while its access version (bumped by the database on every write that can
// change a member's rights) stays the same, and so is each channel's set of viewers: a delivery
// costs two small reads and a lookup per connection.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "perm/rule.h"
#include "store/communities.h"

namespace lw::perm {

class ViewerCache {
 public:
  // Of the candidates, the members who may view the channel; none when it no longer exists.
  std::unordered_set<std::int64_t> channel_viewers(store::Conn& c, std::int64_t channel_id,
                                                   const std::vector<std::int64_t>& candidates);

 private:
  using Viewers = std::unordered_set<std::int64_t>;
  struct Server {
    std::int64_t version = 0;
    ServerRoles roles;
    std::vector<Member> members;
    // Every member who may view the channel. A timeout never takes viewing away, so this holds
    // until the version changes, whatever the time.
    std::unordered_map<std::int64_t, std::shared_ptr<const Viewers>> channels;
  };

  std::mutex m_mutex;
  std::unordered_map<std::int64_t, std::shared_ptr<Server>> m_servers;
};

}  // namespace lw::perm
