#pragma once
// Work that falls due (scheduled messages, reminders) is taken in batches until none is left.
#include <cstdint>
#include <optional>
#include <vector>

#include "api/services.h"
#include "store/database.h"

namespace lw::api {

// `due(conn, now, batch)` reads up to `batch` due rows; `send(services, rows)` acts on them and
// answers with {sent, dropped} counts, which are added up.
template <class Counts, class Due, class Send>
Counts drain_due(Services& s, std::int64_t now, int batch, Due due, Send send) {
  Counts out;
  for (;;) {
    auto rows = s.db.read([&](store::Conn& c) { return due(c, now, batch); });
    if (!rows || rows->empty()) break;
    auto done = send(s, *rows);
    out.sent += done.sent;
    out.dropped += done.dropped;
    // A batch that failed to write is left for the next tick rather than retried at once.
    if (static_cast<int>(rows->size()) < batch || done.sent + done.dropped == 0) break;
  }
  return out;
}

}  // namespace lw::api
