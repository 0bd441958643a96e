/*
 * Builds the JSON that clients receive from stored server, role and member rows. Ids are written
 * as strings, since readers that hold numbers as doubles lose digits above 2^53. Member JSON also
 * needs the services, because a member's status comes from the live hub when there is one.
 */
#include "features/servers/json.h"

#include "features/shared/fields.h"
#include "perm/presence.h"
#include "util/ids.h"

namespace lw::api {

using nlohmann::json;

// The short form used in lists and after creation; server_json carries the settings as well.
json server_summary_json(const store::ServerRow& s) {
  return {{"id", id_to_string(s.id)},
          {"name", s.name},
          {"icon", opt(s.icon)},
          {"owner_id", id_to_string(s.owner_id)}};
}

json server_json(const store::ServerRow& s) {
  return {{"id", id_to_string(s.id)},
          {"name", s.name},
          {"owner_id", id_to_string(s.owner_id)},
          {"icon", opt(s.icon)},
          {"banner", opt(s.banner)},
          {"description", opt(s.description)},
          {"is_public", s.is_public},
          {"welcome_message", opt(s.welcome_message)},
          {"system_channel_id", opt_id(s.system_channel_id)},
          {"afk_channel_id", opt_id(s.afk_channel_id)},
          {"rules_channel_id", opt_id(s.rules_channel_id)},
          {"vanity_url", opt(s.vanity_url)},
          {"content_filter", s.content_filter},
          {"server_category", opt(s.server_category)},
          {"verification_enabled", s.verification_enabled},
          {"verification_rules", opt(s.verification_rules)}};
}

json role_json(const store::RoleRow& r) {
  return {{"id", id_to_string(r.id)},
          {"name", r.name},
          {"color", r.color},
          {"permissions", r.permissions},
          {"position", r.position},
          {"hoisted", r.hoisted},
          {"mentionable", r.mentionable},
          {"is_everyone", r.is_everyone}};
}

// The hub's answer wins over the stored status, which may be out of date. Without a hub, the
// stored value still goes through seen_by_others rather than being shown raw.
std::string presence_of(Services& s, std::int64_t user_id, const std::string& stored) {
  if (s.hub) return s.hub->visible_status(user_id);
  return perm::seen_by_others(stored, true);
}

// The owner is not marked in the member row, so the caller passes owner_id for the comparison.
// Tags are always an empty array.
json member_json(Services& s, const store::MemberRow& m, std::int64_t owner_id) {
  return {{"user_id", id_to_string(m.user_id)},
          {"username", m.username},
          {"nickname", opt(m.nickname)},
          {"avatar", opt(m.avatar)},
          {"status", presence_of(s, m.user_id, m.status)},
          {"is_owner", m.user_id == owner_id},
          {"tags", json::array()}};
}

}  // namespace lw::api
