#pragma once
// The moderation feature's SQL: timeouts, purges and the user search.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::moderation {

void set_timeout(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                 std::optional<std::int64_t> until);
// Whether the member is timed out at `now`.
bool timed_out(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now);

struct EndedTimeout {
  std::int64_t server_id = 0, user_id = 0;
};
// Clears the timeouts that ran out by `now` and names them.
std::vector<EndedTimeout> clear_ended_timeouts(store::Conn& c, std::int64_t now);

// Deletes up to `limit` of the channel's newest messages (posted before `before` when given).
int purge_messages(store::Conn& c, std::int64_t channel_id, std::optional<std::int64_t> before, int limit);

struct FoundUser {
  std::int64_t id = 0;
  std::string username, discriminator;
  std::optional<std::string> avatar;
};
// Users whose name starts with `prefix` (taken literally), at most `limit`; members of the
// server only when one is given.
std::vector<FoundUser> search_users(store::Conn& c, const std::string& prefix,
                                    std::optional<std::int64_t> server_id, int limit);

}  // namespace lw::api::moderation
