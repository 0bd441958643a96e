#pragma once
// Posts the scheduled messages whose time has come, each once, even with several servers passing.
#include <cstdint>

#include <vector>

#include "api/services.h"
#include "features/scheduled/store.h"

namespace lw::api::scheduled {

struct Dispatched {
  int sent = 0;
  int dropped = 0;  // the author could no longer post there
};

Dispatched dispatch_due(Services& s, std::int64_t now);
// Sends those of `rows` still waiting: rows read by a pass that another pass has since served
// are skipped.
Dispatched send_rows(Services& s, const std::vector<ScheduledRow>& rows);

}  // namespace lw::api::scheduled
