#pragma once
// Reports on messages, kept for the moderators.
#include <cstdint>
#include <optional>
#include <string>

#include "features/messages/store.h"
#include "store/database.h"

namespace lw::api::reports {

struct ReportRow {
  std::int64_t id = 0;
  std::int64_t reporter_id = 0;
  std::string reason;
  std::optional<std::string> comment;
  std::int64_t created_at = 0;
};

// Keeps the message's place, author and text as they are now. False when the user already has a
// report on that message that no moderator has dealt with.
bool insert_report(store::Conn& c, const ReportRow& r, const store::MessageRow& m);

}  // namespace lw::api::reports
