#pragma once
// The uploads' periodic work, given the time to sweep up to, so tests need not wait for it.
#include <cstdint>

#include "api/services.h"

namespace lw::api::uploads {

struct Swept {
  int expired = 0;    // attachment rows past their lifetime
  int removed = 0;    // files taken off the disk from the trash
  int abandoned = 0;  // pending messages whose files never came
};

Swept sweep(Services& s, std::int64_t now_ms);

}  // namespace lw::api::uploads
