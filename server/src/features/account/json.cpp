/*
 * Checks the username a client sends and builds the JSON of an account, with the private members
 * reserved for the account's owner.
 */
#include "features/account/json.h"

#include "api/json_body.h"
#include "perm/presence.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/time.h"

namespace lw::api {

Expected<std::optional<std::string>> username_member(const nlohmann::json& body) {
  LW_TRY(raw, optional_string(body, "username"));
  if (!raw) {
    // A member that is present but reads as empty is refused, so nullopt means only that the
    // username was not sent.
    if (body.contains("username")) return ApiError{400, "Champ invalide : username"};
    return std::optional<std::string>();
  }
  auto name = trim(*raw);
  if (auto problem = user_name_problem(name)) return ApiError{400, *problem};
  return std::optional<std::string>(name);
}

nlohmann::json user_json(const store::UserRow& u, Audience who) {
  auto opt = [](const std::optional<std::string>& v) -> nlohmann::json {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  };
  nlohmann::json j = {
      {"id", id_to_string(u.id)},
      {"username", u.username},
      {"discriminator", u.discriminator},
      {"avatar", opt(u.avatar)},
      {"banner", opt(u.banner)},
      {"status", who == Audience::Others ? perm::seen_by_others(u.status, true) : u.status},
      {"custom_status", opt(u.custom_status)},
      {"custom_status_emoji", opt(u.custom_status_emoji)},
      {"bio", opt(u.bio)},
      {"pronouns", opt(u.pronouns)},
      {"created_at", iso8601(u.created_at)},
  };
  // Only the owner gets these. The TOTP secret itself never goes into the JSON, just whether there
  // is one.
  if (who == Audience::Self) {
    j["email"] = u.email;
    j["email_verified"] = u.email_verified;
    j["birthday"] = opt(u.birthday);
    j["focus_mode"] = u.focus_mode;
    j["totp_enabled"] = u.totp_secret.has_value();
  }
  return j;
}

}  // namespace lw::api
