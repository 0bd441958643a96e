/*
 * An AccessPolicy backed by the database: its methods query through one shared handle, and the
 * channel check also goes through a viewer object that lives as long as the policy.
 */
#pragma once
// Who may receive what, answered from the database at delivery time.
#include "gateway/gateway_hub.h"
#include "perm/viewers.h"

namespace lw::store {
class Database;
}

namespace lw::gateway {

class StorePolicy final : public AccessPolicy {
 public:
  explicit StorePolicy(store::Database& db) : m_db(db) {}

  std::unordered_set<std::int64_t> channel_readers(std::int64_t channel_id,
                                                   const std::vector<std::int64_t>& candidates) override;
  std::unordered_set<std::int64_t> server_members(std::int64_t server_id,
                                                  const std::vector<std::int64_t>& candidates) override;
  std::vector<std::int64_t> presence_peers(std::int64_t user_id) override;
  std::string chosen_status(std::int64_t user_id) override;
  std::string username(std::int64_t user_id) override;

 private:
  // Borrowed, so the database must outlive the policy.
  store::Database& m_db;
  // Used by channel_readers only, inside its database read.
  perm::ViewerCache m_viewers;
};

}  // namespace lw::gateway
