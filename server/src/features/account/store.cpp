/*
 * Writes a user's chosen presence, custom status and focus mode, one UPDATE each on the caller's
 * connection; an id that matches no row changes nothing and is not reported.
 */
#include "features/account/store.h"

#include "store/database.h"

namespace lw::store {

void set_user_status(Conn& c, std::int64_t user_id, const std::string& status) {
  auto s = c.prepare("UPDATE users SET status = ?1 WHERE id = ?2");
  s.bind(1, status).bind(2, user_id);
  s.run();
}

// Both columns are overwritten on each call, so pass the current emoji when changing just the
// text.
void set_custom_status(Conn& c, std::int64_t user_id, const std::optional<std::string>& text,
                       const std::optional<std::string>& emoji) {
  auto s = c.prepare("UPDATE users SET custom_status = ?1, custom_status_emoji = ?2 WHERE id = ?3");
  s.bind(1, text).bind(2, emoji).bind(3, user_id);
  s.run();
}

void set_focus_mode(Conn& c, std::int64_t user_id, bool on) {
  auto s = c.prepare("UPDATE users SET focus_mode = ?1 WHERE id = ?2");
  s.bind(1, static_cast<std::int64_t>(on)).bind(2, user_id);
  s.run();
}

}  // namespace lw::store
