#include "perm/viewers.h"

#include "perm/access.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "store/permissions.h"

namespace lw::perm {

namespace {
// Past this many servers the cache starts again, rather than growing with every server ever seen.
constexpr std::size_t k_max_servers = 1024;
}  // namespace

std::unordered_set<std::int64_t> ViewerCache::channel_viewers(store::Conn& c, std::int64_t channel_id,
                                                              const std::vector<std::int64_t>& candidates) {
  std::unordered_set<std::int64_t> out;
  auto channel = store::channel_by_id(c, channel_id);
  if (!channel) return out;
  auto version = store::access_version(c, channel->server_id);
  if (!version) return out;

  std::shared_ptr<Server> server;
  std::shared_ptr<const Viewers> viewers;
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_servers.find(channel->server_id);
        it != m_servers.end() && it->second->version == *version) {
      server = it->second;
      if (auto ch = server->channels.find(channel_id); ch != server->channels.end()) viewers = ch->second;
    }
  }
  if (!server) {
    // Read after the version: what is read is at least as new as it, so a later write can only
    // make this entry look stale, never keep a stale one.
    auto row = store::server_by_id(c, channel->server_id);
    if (!row) return out;
    auto fresh = std::make_shared<Server>();
    fresh->version = *version;
    fresh->roles = read_roles(c, *row);
    for (auto& s : store::standings_of(c, row->id))
      fresh->members.push_back({s.user_id, std::move(s.role_ids), false});
    server = fresh;
  }
  if (!viewers) {
    std::vector<Overwrite> rows;
    for (const auto& o : store::overwrites_of(c, channel_id))
      rows.push_back({o.target_id, o.member, o.allow, o.deny});
    auto overwrites = ChannelOverwrites::index(rows);
    auto all = std::make_shared<Viewers>();
    for (const auto& m : server->members)
      if (channel_set(server->roles, m, overwrites) & lw::protocol::perm::VIEW_CHANNEL)
        all->insert(m.user_id);
    viewers = all;
    std::lock_guard lock(m_mutex);
    if (m_servers.size() >= k_max_servers) m_servers.clear();
    auto& slot = m_servers[channel->server_id];
    if (!slot || slot->version < server->version) slot = server;
    if (slot == server) slot->channels[channel_id] = viewers;
  }

  for (auto user : candidates)
    if (viewers->count(user)) out.insert(user);
  return out;
}

}  // namespace lw::perm
