/*
 * Declares the rows and queries through which the rest of the server reads and changes
 * communities. Rows are plain values that hold no link to the database: a query fills them, and
 * changing one has no effect until an insert or update call is made. The functions take the Conn
 * to work on, so the caller chooses between a reader and a writer and decides how far a
 * transaction reaches. Lookups of one row return an empty optional when nothing matches, and list
 * queries return an empty container.
 */
#pragma once
// Communities ("serveurs"): their members, roles, categories, channels and invitations.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "protocol/protocol.h"

namespace lw::store {

class Conn;

// What every member of a new community may do until its owner says otherwise.
inline constexpr std::uint64_t k_everyone_default = [] {
  using namespace lw::protocol::perm;
  // The lambda runs at compile time, and its using-directive ends with it, so the permission names
  // do not leak into files that include this header.
  return CREATE_INVITE | CHANGE_NICKNAME | VIEW_MEMBER_LIST | VIEW_CHANNEL | SEND_MESSAGES | EMBED_LINKS |
         ATTACH_FILES | READ_MESSAGE_HISTORY | USE_EXTERNAL_EMOJIS | ADD_REACTIONS | USE_SLASH_COMMANDS |
         CREATE_PUBLIC_THREADS | SEND_IN_THREADS | USE_THREADS | CONNECT_VOICE | SPEAK | STREAM | USE_VAD |
         USE_SOUNDBOARD | REQUEST_TO_SPEAK | CREATE_POSTS | USE_EXTERNAL_STICKERS | USE_APPLICATION_CMDS |
         USE_EMBEDDED_ACTIVITIES;
}();

// The optionals are nullable columns: empty means NULL, which is not the same as an empty string
// or an id of 0. insert_server stores only some of these fields.
struct ServerRow {
  std::int64_t id = 0;
  std::string name;
  std::int64_t owner_id = 0;
  std::optional<std::string> icon, banner, description, welcome_message, vanity_url, server_category,
      verification_rules;
  bool is_public = false;
  std::optional<std::int64_t> system_channel_id, afk_channel_id, rules_channel_id;
  std::string content_filter = "disabled";
  bool verification_enabled = false;
  int boost_count = 0;
  std::int64_t created_at = 0;
};

// A larger position ranks earlier in roles_of. The permissions field is a bit mask in the style of
// k_everyone_default.
struct RoleRow {
  std::int64_t id = 0;
  std::int64_t server_id = 0;
  std::string name;
  std::int64_t color = 0;
  std::uint64_t permissions = 0;
  int position = 0;
  bool hoisted = false, mentionable = false, is_everyone = false;
};

struct CategoryRow {
  std::int64_t id = 0;
  std::int64_t server_id = 0;
  std::string name;
  int position = 0;
};

// Besides the basic fields this carries settings that insert_channel does not store; those reach
// the database through update_channel.
struct ChannelRow {
  std::int64_t id = 0;
  std::int64_t server_id = 0;
  std::string name;
  std::string type;
  int position = 0;
  // Empty for a channel outside any category. Such channels form a group of their own when
  // next_channel_position numbers them.
  std::optional<std::int64_t> category_id;
  std::optional<std::string> topic;
  int slowmode_delay = 0;
  bool is_nsfw = false, archived = false;
  std::optional<int> user_limit;
  // Filled by the ordinary channel queries, so code that sends a ChannelRow to clients has to
  // leave it out.
  std::optional<std::string> voice_password_hash;
  int bitrate = 64000;
  bool is_auto_create = false;
  std::optional<std::string> auto_create_name;
  bool is_temporary = false;
  std::string default_sort = "latest_activity";
  bool require_tag = false;
  std::int64_t created_at = 0;
};

// Combines a membership with the user's own details, which is why there is no insert taking this
// type; add_member writes the membership alone.
struct MemberRow {
  std::int64_t user_id = 0;
  std::string username;
  std::optional<std::string> nickname, avatar;
  std::string status;
  std::int64_t joined_at = 0;
  // Empty while the membership has no verification time recorded.
  std::optional<std::int64_t> verified_at;
};

struct InviteRow {
  std::string code;
  std::int64_t server_id = 0;
  std::int64_t creator_id = 0;
  // 0 means unlimited, not unusable.
  int max_uses = 0;
  int uses = 0;
  // Empty means the invite does not expire. Otherwise it is compared with the `now` given to
  // take_invite_use, so both must use the same unit.
  std::optional<std::int64_t> expires_at;
  std::int64_t created_at = 0;
};

struct TemplateRow {
  std::int64_t id = 0;
  std::int64_t owner_id = 0;
  std::string name;
  std::optional<std::string> description;
  // Stored and returned as text; this layer does not look inside it.
  std::string template_data;
  bool is_public = false;
  int usage_count = 0;
  std::int64_t created_at = 0;
};

// A column write whose name comes from the code, never from a request.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
// The column name is a borrowed pointer that must stay valid during the update call, as a string
// literal does. A value of nullptr writes NULL, which is how an optional column is cleared.
struct ColumnValue {
  const char* column;
  SqlValue value;
};

// --- servers and members
void insert_server(Conn& c, const ServerRow& s);
std::optional<ServerRow> server_by_id(Conn& c, std::int64_t id);
std::vector<ServerRow> servers_of_user(Conn& c, std::int64_t user_id);
// Applies the values one statement at a time; wrap the call in a transaction when they must change
// together.
void update_server(Conn& c, std::int64_t id, const std::vector<ColumnValue>& values);
void delete_server(Conn& c, std::int64_t id);
// One more boost; the new count.
int add_boost(Conn& c, std::int64_t id);

bool is_member(Conn& c, std::int64_t server_id, std::int64_t user_id);
// Does nothing if the user is already a member.
void add_member(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now);
void remove_member(Conn& c, std::int64_t server_id, std::int64_t user_id);
int member_count(Conn& c, std::int64_t server_id);
std::vector<MemberRow> members_of(Conn& c, std::int64_t server_id);
std::optional<MemberRow> member(Conn& c, std::int64_t server_id, std::int64_t user_id);
// Users who share at least one community with the user, the user excluded.
std::vector<std::int64_t> co_members(Conn& c, std::int64_t user_id);
// Of the candidates, those who are members.
std::unordered_set<std::int64_t> members_among(Conn& c, std::int64_t server_id,
                                               const std::vector<std::int64_t>& candidates);

// --- roles and permissions
void insert_role(Conn& c, const RoleRow& r);
std::vector<RoleRow> roles_of(Conn& c, std::int64_t server_id);
std::optional<RoleRow> role_by_id(Conn& c, std::int64_t id);
// Role ids in ascending order, not by rank; use roles_of for the positions.
std::vector<std::int64_t> member_role_ids(Conn& c, std::int64_t server_id, std::int64_t user_id);

// --- categories
void insert_category(Conn& c, const CategoryRow& r);
std::vector<CategoryRow> categories_of(Conn& c, std::int64_t server_id);
std::optional<CategoryRow> category_by_id(Conn& c, std::int64_t id);
void delete_category(Conn& c, std::int64_t id);

// --- channels
void insert_channel(Conn& c, const ChannelRow& r);
std::vector<ChannelRow> channels_of(Conn& c, std::int64_t server_id);
std::optional<ChannelRow> channel_by_id(Conn& c, std::int64_t id);
void update_channel(Conn& c, std::int64_t id, const std::vector<ColumnValue>& values);
void delete_channel(Conn& c, std::int64_t id);
// Only computes the number. Call it in the same write transaction as the insert that uses it.
int next_channel_position(Conn& c, std::int64_t server_id, std::optional<std::int64_t> category_id);
std::unordered_set<std::int64_t> hidden_channels(Conn& c, std::int64_t user_id, std::int64_t server_id);
void set_channel_hidden(Conn& c, std::int64_t user_id, std::int64_t channel_id, bool hidden);
std::vector<std::string> channel_tags(Conn& c, std::int64_t channel_id);
// False when the tag was already there.
bool add_channel_tag(Conn& c, std::int64_t channel_id, const std::string& name);
// False when there was no such tag.
bool remove_channel_tag(Conn& c, std::int64_t channel_id, const std::string& name);
// Never moves the mark backwards, so calls may arrive in any order.
void mark_read(Conn& c, std::int64_t user_id, std::int64_t channel_id, std::int64_t last_id);

// --- invitations and templates
void insert_invite(Conn& c, const InviteRow& r);
// Also returns invites that can no longer be used.
std::optional<InviteRow> invite_by_code(Conn& c, const std::string& code);
// Counts one use when the invitation is still valid at `now`; false when expired or exhausted.
bool take_invite_use(Conn& c, const std::string& code, std::int64_t now);
std::vector<TemplateRow> public_templates(Conn& c);
std::vector<TemplateRow> templates_of(Conn& c, std::int64_t owner_id);

}  // namespace lw::store
