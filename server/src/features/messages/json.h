#pragma once
// Messages as clients receive them: one builder for pages, single records and events.
#include <cstdint>
#include <string>
#include <vector>

#include "features/messages/store.h"

namespace lw::api {

// The records of `rows`, in their order, as `viewer_id` sees them, as a JSON array. Authors, files,
// reactions and answered messages are read for the whole page at once.
std::string messages_text(store::Conn& c, const std::vector<store::MessageRow>& rows, std::int64_t viewer_id);

}  // namespace lw::api
