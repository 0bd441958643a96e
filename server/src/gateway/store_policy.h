#pragma once
// Who may receive what, answered from the database at delivery time.
#include "gateway/gateway_hub.h"

namespace lw::store {
class Database;
}

namespace lw::gateway {

class StorePolicy final : public AccessPolicy {
 public:
  StorePolicy(store::Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

  std::unordered_set<std::int64_t> channel_readers(std::int64_t channel_id,
                                                   const std::vector<std::int64_t>& candidates) override;
  std::unordered_set<std::int64_t> server_members(std::int64_t server_id,
                                                  const std::vector<std::int64_t>& candidates) override;
  std::vector<std::int64_t> presence_peers(std::int64_t user_id) override;
  std::string chosen_status(std::int64_t user_id) override;
  std::string username(std::int64_t user_id) override;

 private:
  store::Database& m_db;
  const Clock& m_clock;  // timeouts end on it
};

}  // namespace lw::gateway
