/*
 * Runs the SQL for roles, their holders and channel overwrites on the connection it is handed. The
 * functions check no rights and open no transaction themselves, so the caller must wrap them in
 * one, above all insert_role_at_bottom and delete_role, which take several statements. Those that
 * return a bool read the change count right after their statement, before another one can replace
 * it.
 */
#include "features/roles/store.h"

#include "store/database.h"

namespace lw::store {

int role_count(Conn& c, std::int64_t server_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM roles WHERE server_id = ?1");
  s.bind(1, server_id);
  // COUNT yields one row even for a server without roles, so the result of step needs no test.
  s.step();
  return static_cast<int>(s.int64(0));
}

void insert_role_at_bottom(Conn& c, RoleRow& r) {
  // Runs before the insert, or the new role would be moved too. Roles at 1 and 2 go to 2 and 3,
  // which frees 1; the everyone role stays put.
  auto shift = c.prepare("UPDATE roles SET position = position + 1 WHERE server_id = ?1 AND is_everyone = 0");
  shift.bind(1, r.server_id);
  shift.run();
  r.position = 1;
  r.is_everyone = false;
  insert_role(c, r);
}

// Position, server and the everyone mark are not written, so changing them in the row has no
// effect here.
void update_role(Conn& c, const RoleRow& r) {
  auto s = c.prepare(
      "UPDATE roles SET name = ?2, color = ?3, permissions = ?4, hoisted = ?5, mentionable = ?6 WHERE id = "
      "?1");
  s.bind(1, r.id)
      .bind(2, r.name)
      .bind(3, r.color)
      .bind(4, static_cast<std::int64_t>(r.permissions))
      .bind(5, static_cast<std::int64_t>(r.hoisted))
      .bind(6, static_cast<std::int64_t>(r.mentionable));
  s.run();
}

void delete_role(Conn& c, std::int64_t role_id) {
  // A target can be a role or a member, so the type is part of the test: a member's overwrite with
  // the same number stays.
  auto o = c.prepare("DELETE FROM channel_overwrites WHERE target_id = ?1 AND target_type = 'role'");
  o.bind(1, role_id);
  o.run();
  auto s = c.prepare("DELETE FROM roles WHERE id = ?1");
  s.bind(1, role_id);
  s.run();
}

std::vector<RoleHolder> role_holders(Conn& c, std::int64_t server_id, std::int64_t role_id) {
  // The join on members leaves out anyone who holds the role but has no member row in the server.
  auto s = c.prepare(
      "SELECT u.id, u.username, u.discriminator, m.nickname, u.avatar FROM member_roles mr "
      "JOIN members m ON m.server_id = mr.server_id AND m.user_id = mr.user_id "
      "JOIN users u ON u.id = mr.user_id WHERE mr.server_id = ?1 AND mr.role_id = ?2 ORDER BY "
      "u.username_key");
  s.bind(1, server_id).bind(2, role_id);
  std::vector<RoleHolder> out;
  while (s.step()) {
    RoleHolder h{s.int64(0), s.text(1), s.text(2), std::nullopt, std::nullopt};
    if (!s.is_null(3)) h.nickname = s.text(3);
    if (!s.is_null(4)) h.avatar = s.text(4);
    out.push_back(std::move(h));
  }
  return out;
}

bool add_member_role(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t role_id) {
  auto s = c.prepare(
      "INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
  s.bind(1, server_id).bind(2, user_id).bind(3, role_id);
  s.run();
  return c.changes() > 0;
}

bool remove_member_role(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t role_id) {
  auto s = c.prepare("DELETE FROM member_roles WHERE server_id = ?1 AND user_id = ?2 AND role_id = ?3");
  s.bind(1, server_id).bind(2, user_id).bind(3, role_id);
  s.run();
  return c.changes() > 0;
}

void put_overwrite(Conn& c, const OverwriteRow& o) {
  // One overwrite per channel and target. A second write replaces both sets and the type; nothing
  // is merged with the old bits.
  auto s = c.prepare(
      "INSERT INTO channel_overwrites (channel_id, target_id, target_type, allow, deny) VALUES (?1, ?2, ?3, "
      "?4, ?5) "
      "ON CONFLICT (channel_id, target_id) DO UPDATE SET target_type = excluded.target_type, "
      "allow = excluded.allow, deny = excluded.deny");
  s.bind(1, o.channel_id)
      .bind(2, o.target_id)
      .bind(3, o.member ? "member" : "role")
      .bind(4, static_cast<std::int64_t>(o.allow))
      .bind(5, static_cast<std::int64_t>(o.deny));
  s.run();
}

bool delete_overwrite(Conn& c, std::int64_t channel_id, std::int64_t target_id) {
  auto s = c.prepare("DELETE FROM channel_overwrites WHERE channel_id = ?1 AND target_id = ?2");
  s.bind(1, channel_id).bind(2, target_id);
  s.run();
  return c.changes() > 0;
}

}  // namespace lw::store
