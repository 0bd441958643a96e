#pragma once
// Sends each reminder whose time has come to its user, once, even with several servers passing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/services.h"
#include "features/reminders/store.h"

namespace lw::api::reminders {

struct Dispatched {
  int sent = 0;
  int dropped = 0;  // the message was gone, or the user could no longer read it
};

Dispatched dispatch_due(Services& s, std::int64_t now);
// Sends those of `rows` still waiting: rows another pass has since served are skipped.
Dispatched send_rows(Services& s, const std::vector<ReminderRow>& rows);

// The first `max` characters of a UTF-8 text.
std::string cut_to(const std::string& text, std::size_t max);

}  // namespace lw::api::reminders
