#pragma once
// Reading JSON bodies: every failure becomes a 400 answer with a French text.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/http_types.h"

// Takes the value out of a variant<T, Response>, or returns the Response from the enclosing handler.
#define LW_TAKE(var, expr)                                                        \
  auto var##_v = (expr);                                                          \
  if (auto* early = std::get_if<Response>(&var##_v)) return std::move(*early);    \
  auto& var = std::get<0>(var##_v)

namespace lw::api {

// The body as a JSON object; an empty body counts as {}.
std::variant<nlohmann::json, Response> parse_object(const Request& req);

// A required string member; an error answer when it is missing or not a string.
std::variant<std::string, Response> required_string(const nlohmann::json& body, const char* name);
// An optional string member (absent or null gives nullopt); error answer on another type.
std::variant<std::optional<std::string>, Response> optional_string(const nlohmann::json& body,
                                                                   const char* name);

}  // namespace lw::api
