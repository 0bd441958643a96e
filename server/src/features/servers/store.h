#pragma once
// What the servers feature reads and writes of members beyond the shared community tables.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/database.h"

namespace lw::api {

struct MemberExtra {
  std::vector<std::int64_t> role_ids;  // the everyone role not included
  std::optional<std::string> custom_status;
};
// By user id, for every member of the server.
std::unordered_map<std::int64_t, MemberExtra> member_extras(store::Conn& c, std::int64_t server_id);

// Sets verified_at unless it is set already.
void mark_verified(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now);

}  // namespace lw::api
