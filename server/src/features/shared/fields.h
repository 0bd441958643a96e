#pragma once
// Request members shared by several features: names, lengths, whole numbers and ids.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/error.h"

namespace lw::api {

nlohmann::json opt(const std::optional<std::string>& v);
nlohmann::json opt_id(const std::optional<std::int64_t>& v);

// At most `max` characters (code points); text that is not UTF-8 never fits.
bool within(std::string_view text, std::size_t max);
ApiError too_long(const char* member, std::size_t max);
// A name of 1 to `max` characters once trimmed.
Expected<std::string> checked_name(const nlohmann::json& body, const char* member, std::size_t max,
                                   const char* what);
// Whole numbers only (5 and 5.0, not 5.5 or "5"), within ±2^53 so that nothing wraps.
std::optional<std::int64_t> json_int(const nlohmann::json& v);
// An id as a decimal string (as ids are sent) or a positive integer.
std::optional<std::int64_t> json_id(const nlohmann::json& v);

}  // namespace lw::api
