/*
 * Inserts a report in one statement, filled from the report itself and from the message it is
 * about.
 */
#include "features/reports/store.h"

namespace lw::api::reports {

bool insert_report(store::Conn& c, const ReportRow& r, const store::MessageRow& m) {
  auto s = c.prepare(
      "INSERT INTO message_reports (id, message_id, server_id, channel_id, author_id, content, reporter_id, "
      "reason, comment, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT DO NOTHING");
  s.bind(1, r.id)
      .bind(2, m.id)
      .bind(3, m.server_id)
      .bind(4, m.channel_id)
      .bind(5, m.author_id)
      .bind(6, m.content)
      .bind(7, r.reporter_id)
      .bind(8, r.reason)
      .bind(9, r.comment)
      .bind(10, r.created_at);
  s.run();
  // A conflict inserts no row and raises no error, so the change count tells the two outcomes
  // apart.
  return c.changes() > 0;
}

}  // namespace lw::api::reports
