/*
 * Builds one page of a user's activity feed with a single query. An inner union collects the ids
 * of entries addressed to the user and of shared ones from their servers; the outer part joins
 * names and content and filters by channel and message state. Paging comes after these filters, so
 * the offset counts visible entries.
 */
#include "features/activity/store.h"

#include "util/ids.h"

namespace lw::api::activity {

// The two branches cannot overlap, since user_id is either the reader or NULL, so UNION ALL gives
// no duplicates.
std::vector<FeedRow> feed(store::Conn& c, std::int64_t user_id,
                          const std::vector<std::int64_t>& viewable_channels, std::int64_t now, int offset,
                          int limit) {
  // Two branches, each on its own index, rather than one OR that would read the whole table.
  auto s = c.prepare(
      "SELECT a.id, a.type, a.detail, a.created_at, u.username, u.avatar, a.server_id, a.channel_id, "
      "a.message_id, sv.name, ch.name, m.content "
      "FROM (SELECT id FROM activity WHERE user_id = ?1 "
      "      UNION ALL "
      "      SELECT e.id FROM activity e JOIN members mb ON mb.server_id = e.server_id AND mb.user_id = ?1 "
      "      WHERE e.user_id IS NULL AND e.actor_id <> ?1 AND e.created_at >= mb.joined_at) AS mine "
      "JOIN activity a ON a.id = mine.id "
      "JOIN users u ON u.id = a.actor_id "
      "LEFT JOIN servers sv ON sv.id = a.server_id "
      "LEFT JOIN channels ch ON ch.id = a.channel_id "
      "LEFT JOIN messages m ON m.id = a.message_id "
      "WHERE (a.channel_id IS NULL OR a.channel_id IN " +
      store::ids_in(c, 2) +
      ") AND (a.message_id IS NULL OR (m.pending_until IS NULL AND (m.expires_at IS NULL OR m.expires_at > "
      "?3))) "
      "ORDER BY a.id DESC LIMIT ?4 OFFSET ?5");
  // The channel ids travel as one parameter, so the numbering of the others does not depend on how
  // many channels there are.
  s.bind(1, user_id).bind(2, id_array(viewable_channels)).bind(3, now).bind(4, limit).bind(5, offset);
  std::vector<FeedRow> out;
  auto opt_int = [&](int col) { return s.is_null(col) ? std::nullopt : std::optional(s.int64(col)); };
  while (s.step()) {
    FeedRow r;
    r.id = s.int64(0);
    r.type = s.text(1);
    r.detail = s.opt_text(2);
    r.created_at = s.int64(3);
    r.actor_username = s.text(4);
    r.actor_avatar = s.opt_text(5);
    r.server_id = opt_int(6);
    r.channel_id = opt_int(7);
    r.message_id = opt_int(8);
    r.server_name = s.opt_text(9);
    r.channel_name = s.opt_text(10);
    r.content = s.opt_text(11);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace lw::api::activity
