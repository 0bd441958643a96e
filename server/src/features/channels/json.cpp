/*
 * Maps a channel row to the JSON sent to clients. Ids become strings, and an unset user limit or
 * voice password is sent as null rather than left out. hidden is a parameter because it belongs to
 * one user's view, not to the shared row.
 */
#include "features/channels/json.h"

#include "features/shared/fields.h"
#include "util/ids.h"

namespace lw::api {

using nlohmann::json;

// A user_limit of 0 stays 0; only an unset one becomes null.
json channel_json(const store::ChannelRow& c, bool hidden) {
  return {{"id", id_to_string(c.id)},
          {"server_id", id_to_string(c.server_id)},
          {"name", c.name},
          {"type", c.type},
          {"position", c.position},
          {"category_id", opt_id(c.category_id)},
          {"topic", opt(c.topic)},
          {"slowmode_delay", c.slowmode_delay},
          {"is_nsfw", c.is_nsfw},
          {"archived", c.archived},
          {"hidden", hidden},
          {"user_limit", c.user_limit ? json(*c.user_limit) : json(nullptr)},
          // The hash itself never leaves the server; clients only test that one is set.
          {"voice_password_hash", c.voice_password_hash ? json("set") : json(nullptr)},
          {"bitrate", c.bitrate},
          {"is_auto_create", c.is_auto_create},
          {"auto_create_name", opt(c.auto_create_name)},
          {"is_temporary", c.is_temporary},
          {"default_sort", c.default_sort},
          {"require_tag", c.require_tag}};
}

}  // namespace lw::api
