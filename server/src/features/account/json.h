#pragma once
// What clients receive of an account, and the profile members they may send.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/error.h"
#include "store/users.h"

namespace lw::api {

// The `username` member of a profile change, trimmed and checked; nullopt when absent.
Expected<std::optional<std::string>> username_member(const nlohmann::json& body);

enum class Audience { Self, Others };
nlohmann::json user_json(const store::UserRow& u, Audience who);

}  // namespace lw::api
