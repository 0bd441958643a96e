#pragma once
// Roles, who holds them, and channel overwrites: the writes, and the reads only this feature makes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/communities.h"
#include "store/permissions.h"

namespace lw::store {

int role_count(Conn& c, std::int64_t server_id);
// At position 1, above the everyone role; every other role moves up one.
void insert_role_at_bottom(Conn& c, RoleRow& r);
void update_role(Conn& c, const RoleRow& r);
// The role, who holds it and the overwrites that name it.
void delete_role(Conn& c, std::int64_t role_id);

struct RoleHolder {
  std::int64_t user_id = 0;
  std::string username, discriminator;
  std::optional<std::string> nickname, avatar;
};
std::vector<RoleHolder> role_holders(Conn& c, std::int64_t server_id, std::int64_t role_id);
// False when nothing changed.
bool add_member_role(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t role_id);
bool remove_member_role(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t role_id);

void put_overwrite(Conn& c, const OverwriteRow& o);
bool delete_overwrite(Conn& c, std::int64_t channel_id, std::int64_t target_id);

}  // namespace lw::store
