#pragma once
// What clients receive of a server, its roles and its members.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/services.h"
#include "store/communities.h"

namespace lw::api {

nlohmann::json server_summary_json(const store::ServerRow& s);
nlohmann::json server_json(const store::ServerRow& s);
nlohmann::json role_json(const store::RoleRow& r);
nlohmann::json member_json(Services& s, const store::MemberRow& m, std::int64_t owner_id);

}  // namespace lw::api
