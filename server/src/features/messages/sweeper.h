#pragma once
// Ephemeral messages leave the server at their time, and their channel's readers are told.
#include <cstdint>

#include "api/services.h"

namespace lw::api {

// Deletes the messages expired at `now` (a bounded batch per call); how many went.
int sweep_expired_messages(Services& s, std::int64_t now);

}  // namespace lw::api
