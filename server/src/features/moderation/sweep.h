#pragma once
// Timeouts that simply ran out: cleared, and the member told, up to the given time.
#include <cstdint>

#include "api/services.h"

namespace lw::api::moderation {

void end_timeouts(Services& s, std::int64_t now_ms);

}  // namespace lw::api::moderation
