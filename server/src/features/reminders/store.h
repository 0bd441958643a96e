#pragma once
// Reminders set on messages, kept until their time.
#include <cstdint>
#include <vector>

#include "store/database.h"

namespace lw::api::reminders {

struct ReminderRow {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t message_id = 0;
  std::int64_t remind_at = 0;
  std::int64_t created_at = 0;
};

void insert_reminder(store::Conn& c, const ReminderRow& r);
// How many the user has waiting.
int pending_count(store::Conn& c, std::int64_t user_id);
// Those whose time has come, the earliest first.
std::vector<ReminderRow> due(store::Conn& c, std::int64_t now, int limit);
// Deletes it; false when another pass took it first.
bool take(store::Conn& c, std::int64_t id);

}  // namespace lw::api::reminders
