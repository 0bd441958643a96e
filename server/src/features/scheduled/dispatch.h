#pragma once
// Posts the scheduled messages whose time has come, each once, even with several servers passing.
#include <cstdint>

#include "api/services.h"

namespace lw::api::scheduled {

struct Dispatched {
  int sent = 0;
  int dropped = 0;  // the author could no longer post there
};

Dispatched dispatch_due(Services& s, std::int64_t now);

}  // namespace lw::api::scheduled
