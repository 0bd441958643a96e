#pragma once
// What the categories feature tells connected clients.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/services.h"

namespace lw::api::category_events {

void created(Services& s, std::int64_t server_id, const nlohmann::json& category);
void deleted(Services& s, std::int64_t server_id, std::int64_t category_id);

}  // namespace lw::api::category_events
