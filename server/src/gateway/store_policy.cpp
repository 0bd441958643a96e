#include "gateway/store_policy.h"

#include "store/communities.h"
#include "store/database.h"
#include "store/users.h"

namespace lw::gateway {

namespace flags = lw::protocol::perm;

std::unordered_set<std::int64_t> StorePolicy::channel_readers(std::int64_t channel_id,
                                                              const std::vector<std::int64_t>& candidates) {
  auto r = m_db.read([&](store::Conn& c) {
    std::unordered_set<std::int64_t> out;
    auto ch = store::channel_by_id(c, channel_id);
    if (!ch) return out;
    auto members = store::members_among(c, ch->server_id, candidates);
    // Roles only add rights: when everyone may see channels, every member may.
    std::uint64_t everyone = 0;
    for (const auto& role : store::roles_of(c, ch->server_id))
      if (role.is_everyone) everyone = role.permissions;
    if (everyone & (flags::VIEW_CHANNEL | flags::ADMINISTRATOR)) return members;
    for (auto user : members)
      if (store::member_permissions(c, ch->server_id, user) & flags::VIEW_CHANNEL) out.insert(user);
    return out;
  });
  return r ? std::move(*r) : std::unordered_set<std::int64_t>{};
}

std::unordered_set<std::int64_t> StorePolicy::server_members(std::int64_t server_id,
                                                             const std::vector<std::int64_t>& candidates) {
  auto r = m_db.read([&](store::Conn& c) { return store::members_among(c, server_id, candidates); });
  return r ? std::move(*r) : std::unordered_set<std::int64_t>{};
}

std::vector<std::int64_t> StorePolicy::presence_peers(std::int64_t user_id) {
  auto r = m_db.read([&](store::Conn& c) { return store::co_members(c, user_id); });
  return r ? std::move(*r) : std::vector<std::int64_t>{};
}

std::string StorePolicy::chosen_status(std::int64_t user_id) {
  auto r = m_db.read([&](store::Conn& c) { return store::user_by_id(c, user_id); });
  return r && *r ? (*r)->status : std::string("online");
}

std::string StorePolicy::username(std::int64_t user_id) {
  auto r = m_db.read([&](store::Conn& c) { return store::user_by_id(c, user_id); });
  return r && *r ? (*r)->username : std::string();
}

}  // namespace lw::gateway
