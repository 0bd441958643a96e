/*
 * Reads members' role ids and custom statuses in bulk, and records when a member accepted the
 * rules.
 */
#include "features/servers/store.h"

namespace lw::api {

std::unordered_map<std::int64_t, MemberExtra> member_extras(store::Conn& c, std::int64_t server_id) {
  std::unordered_map<std::int64_t, MemberExtra> out;
  {
    auto s = c.prepare(
        "SELECT m.user_id, u.custom_status FROM members m JOIN users u ON u.id = m.user_id WHERE m.server_id "
        "= ?1");
    s.bind(1, server_id);
    while (s.step()) out[s.int64(0)].custom_status = s.opt_text(1);
  }
  // A second query, because joining roles to the first would repeat a member once per role. Roles
  // arrive highest position first, with ties by id, and push_back keeps that order.
  auto s = c.prepare(
      "SELECT mr.user_id, mr.role_id FROM member_roles mr JOIN roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ?1 ORDER BY r.position DESC, r.id");
  s.bind(1, server_id);
  while (s.step()) out[s.int64(0)].role_ids.push_back(s.int64(1));
  return out;
}

void mark_verified(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now) {
  // The IS NULL condition leaves an existing date alone; for an unknown member nothing is updated
  // and no error is raised.
  c.prepare(
       "UPDATE members SET verified_at = ?3 WHERE server_id = ?1 AND user_id = ?2 AND verified_at IS NULL")
      .bind(1, server_id)
      .bind(2, user_id)
      .bind(3, now)
      .run();
}

}  // namespace lw::api
