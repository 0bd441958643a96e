/*
 * Answers each access, presence and name question with a read through the database handle. When a
 * read yields nothing, the method returns a fallback, so callers can't tell a failed lookup from
 * an ordinary answer.
 */
#include "gateway/store_policy.h"

#include "perm/access.h"
#include "store/communities.h"
#include "store/database.h"
#include "store/users.h"

namespace lw::gateway {

std::unordered_set<std::int64_t> StorePolicy::channel_readers(std::int64_t channel_id,
                                                              const std::vector<std::int64_t>& candidates) {
  auto r = m_db.read([&](store::Conn& c) { return m_viewers.channel_viewers(c, channel_id, candidates); });
  // A failed read yields no readers, so an event is withheld rather than sent to someone
  // unchecked.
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
  // Two checks: r is false when the read fails, *r when no such user is found; either way the
  // status is "online".
  return r && *r ? (*r)->status : std::string("online");
}

std::string StorePolicy::username(std::int64_t user_id) {
  auto r = m_db.read([&](store::Conn& c) { return store::user_by_id(c, user_id); });
  return r && *r ? (*r)->username : std::string();
}

}  // namespace lw::gateway
