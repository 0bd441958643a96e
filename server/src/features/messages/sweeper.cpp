#include "features/messages/sweeper.h"

#include <vector>

#include "features/messages/events.h"
#include "features/messages/store.h"

namespace lw::api {

int sweep_expired_messages(Services& s, std::int64_t now) {
  constexpr int k_batch = 500;
  auto gone = s.db.write([&](store::Conn& c) {
    auto rows = store::expired_messages(c, now, k_batch);
    for (const auto& m : rows) store::delete_message(c, m.id);
    return rows;
  });
  if (!gone) return 0;
  for (const auto& m : *gone)
    if (m.server_id) message_events::deleted(s, *m.server_id, m.channel_id, m.id);
  return static_cast<int>(gone->size());
}

}  // namespace lw::api
