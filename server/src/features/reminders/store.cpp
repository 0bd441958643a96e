/*
 * Holds waiting reminders only: taking one deletes its row, so every stored row counts as pending.
 */
#include "features/reminders/store.h"

namespace lw::api::reminders {

void insert_reminder(store::Conn& c, const ReminderRow& r) {
  auto s = c.prepare(
      "INSERT INTO reminders (id, user_id, message_id, remind_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  s.bind(1, r.id).bind(2, r.user_id).bind(3, r.message_id).bind(4, r.remind_at).bind(5, r.created_at);
  s.run();
}

int pending_count(store::Conn& c, std::int64_t user_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM reminders WHERE user_id = ?1");
  s.bind(1, user_id);
  // COUNT without grouping yields one row even for a user with no reminders, so the step's result
  // is not tested.
  s.step();
  return static_cast<int>(s.int64(0));
}

// A reminder set for exactly `now` is already due; the id settles equal times.
std::vector<ReminderRow> due(store::Conn& c, std::int64_t now, int limit) {
  auto s = c.prepare(
      "SELECT id, user_id, message_id, remind_at, created_at FROM reminders WHERE remind_at <= ?1 "
      "ORDER BY remind_at, id LIMIT ?2");
  s.bind(1, now).bind(2, limit);
  std::vector<ReminderRow> out;
  while (s.step()) out.push_back({s.int64(0), s.int64(1), s.int64(2), s.int64(3), s.int64(4)});
  return out;
}

// The delete is the claim: of two passes taking the same id, one removes the row and the other
// gets false.
bool take(store::Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM reminders WHERE id = ?1");
  s.bind(1, id);
  s.run();
  return c.changes() > 0;
}

}  // namespace lw::api::reminders
