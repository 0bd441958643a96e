#pragma once
// Reading JSON bodies: every failure is a 400 with a French text.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/error.h"
#include "api/http_types.h"

namespace lw::api {

// The body as a JSON object; an empty body counts as {}.
Expected<nlohmann::json> parse_object(const Request& req);

// A required string member; a refusal when it is missing or not a string.
Expected<std::string> required_string(const nlohmann::json& body, const char* name);
// An optional string member (absent or null gives nullopt); a refusal on another type.
Expected<std::optional<std::string>> optional_string(const nlohmann::json& body, const char* name);

}  // namespace lw::api
