#pragma once
// What the account feature tells connected clients.
#include <cstdint>
#include <optional>
#include <string>

#include "api/services.h"

namespace lw::api::account_events {

// The chosen presence changed: those who see the user hear of it.
void presence_changed(Services& s, std::int64_t user_id);
void custom_status_changed(Services& s, std::int64_t user_id, const std::optional<std::string>& text,
                           const std::optional<std::string>& emoji);

}  // namespace lw::api::account_events
