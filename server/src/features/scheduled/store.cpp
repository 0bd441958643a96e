/*
 * Keeps waiting messages in the scheduled_messages table, where a row exists only while its
 * message is pending. Rows come in through insert_scheduled and leave through delete_own, when the
 * author cancels, or take, when a dispatch pass claims them. Both report whether a row really
 * went, so a cancel and a dispatch cannot both succeed on one message.
 */
#include "features/scheduled/store.h"

namespace lw::api::scheduled {

namespace {

// The order is shared by the inserted values, the column indexes in read_all and the fields of
// ScheduledRow, so a change here must be made in all of them.
#define LW_SCHEDULED_COLUMNS "id, server_id, channel_id, author_id, content, send_at, created_at"

std::vector<ScheduledRow> read_all(store::Stmt& s) {
  std::vector<ScheduledRow> out;
  while (s.step())
    out.push_back({s.int64(0), s.int64(1), s.int64(2), s.int64(3), s.text(4), s.int64(5), s.int64(6)});
  return out;
}

}  // namespace

void insert_scheduled(store::Conn& c, const ScheduledRow& r) {
  auto s = c.prepare("INSERT INTO scheduled_messages (" LW_SCHEDULED_COLUMNS
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.bind(1, r.id)
      .bind(2, r.server_id)
      .bind(3, r.channel_id)
      .bind(4, r.author_id)
      .bind(5, r.content)
      .bind(6, r.send_at)
      .bind(7, r.created_at);
  s.run();
}

int pending_count(store::Conn& c, std::int64_t author_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM scheduled_messages WHERE author_id = ?1");
  s.bind(1, author_id);
  // COUNT(*) yields one row even when nothing matches, so the step needs no test.
  s.step();
  return static_cast<int>(s.int64(0));
}

std::vector<ScheduledRow> scheduled_in(store::Conn& c, std::int64_t author_id, std::int64_t channel_id) {
  auto s =
      c.prepare("SELECT " LW_SCHEDULED_COLUMNS
                " FROM scheduled_messages WHERE author_id = ?1 AND channel_id = ?2 ORDER BY send_at, id");
  s.bind(1, author_id).bind(2, channel_id);
  return read_all(s);
}

bool delete_own(store::Conn& c, std::int64_t id, std::int64_t author_id) {
  auto s = c.prepare("DELETE FROM scheduled_messages WHERE id = ?1 AND author_id = ?2");
  s.bind(1, id).bind(2, author_id);
  s.run();
  return c.changes() > 0;
}

// A row due exactly at `now` is included. Rows beyond `limit` stay in the table for a later call,
// and id settles the order of equal times.
std::vector<ScheduledRow> due(store::Conn& c, std::int64_t now, int limit) {
  auto s = c.prepare("SELECT " LW_SCHEDULED_COLUMNS
                     " FROM scheduled_messages WHERE send_at <= ?1 ORDER BY send_at, id LIMIT ?2");
  s.bind(1, now).bind(2, limit);
  return read_all(s);
}

// The delete is the claim: of two passes holding the same row, only the one whose DELETE changes a
// row gets true.
bool take(store::Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM scheduled_messages WHERE id = ?1");
  s.bind(1, id);
  s.run();
  return c.changes() > 0;
}

}  // namespace lw::api::scheduled
