#pragma once
// Messages written now to be posted later, kept until their time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::scheduled {

struct ScheduledRow {
  std::int64_t id = 0;
  std::int64_t server_id = 0;
  std::int64_t channel_id = 0;
  std::int64_t author_id = 0;
  std::string content;
  std::int64_t send_at = 0;
  std::int64_t created_at = 0;
};

void insert_scheduled(store::Conn& c, const ScheduledRow& r);
// How many the user has waiting, in every channel.
int pending_count(store::Conn& c, std::int64_t author_id);
// The user's own in one channel, the soonest first.
std::vector<ScheduledRow> scheduled_in(store::Conn& c, std::int64_t author_id, std::int64_t channel_id);
// False when there was no such message of that author.
bool delete_own(store::Conn& c, std::int64_t id, std::int64_t author_id);
// Those whose time has come, the earliest first.
std::vector<ScheduledRow> due(store::Conn& c, std::int64_t now, int limit);
// Deletes it; false when another pass took it first.
bool take(store::Conn& c, std::int64_t id);

}  // namespace lw::api::scheduled
