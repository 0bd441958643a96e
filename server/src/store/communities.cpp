/*
 * Runs the SQL for servers and what belongs to them: members, roles, categories, channels, read
 * marks, invites and templates. A call prepares a statement on the Conn it is given, binds
 * numbered parameters, then either runs it or steps through rows, which the read helpers turn into
 * structs by column index. No transaction is opened here, so a caller that needs several calls to
 * succeed or fail together must hold one. The same SQL is sent to SQLite and Postgres, so it has
 * to stay within what both accept. The state shared between calls is SQL text built once per
 * process.
 */
#include "store/communities.h"

#include <map>
#include <mutex>
#include <string>

#include "store/database.h"

namespace lw::store {

namespace {

// Picks the bind overload from the alternative the variant holds. The final branch assumes a
// string, so a new alternative in SqlValue needs its own test before it, or std::get throws
// std::bad_variant_access.
void bind_value(Stmt& s, int i, const SqlValue& v) {
  if (std::holds_alternative<std::nullptr_t>(v))
    s.bind_null(i);
  else if (auto* n = std::get_if<std::int64_t>(&v))
    s.bind(i, *n);
  else
    s.bind(i, std::get<std::string>(v));
}

// One UPDATE per column, each statement text built once and kept, since prepared statements
// are cached by the address of their text. Column names come from the code, never a request.
const char* update_sql(const char* table, const char* column) {
  static std::mutex mutex;
  static std::map<std::string, std::string> texts;
  // The map is shared by threads working on different connections, so both the lookup and the
  // insertion happen under the lock.
  std::lock_guard lock(mutex);
  std::string key = std::string(table) + "." + column;
  auto it = texts.find(key);
  // For "servers" and "name" the text becomes: UPDATE servers SET name = ?1 WHERE id = ?2. The
  // names are concatenated, not bound, because SQL parameters can stand for values but not for
  // identifiers.
  if (it == texts.end())
    it = texts.emplace(key, std::string("UPDATE ") + table + " SET " + column + " = ?1 WHERE id = ?2").first;
  // The pointer stays valid after the lock is released: map nodes do not move when others are
  // added, and no entry is erased or changed.
  return it->second.c_str();
}

// Writes the columns in list order with one statement each, so a column named twice ends with its
// last value and an empty list does nothing. If a later statement throws, the earlier ones are
// undone only when the caller's transaction rolls back. An id that matches no row goes unreported.
void update_columns(Conn& c, const char* table, std::int64_t id, const std::vector<ColumnValue>& values) {
  for (const auto& v : values) {
    auto s = c.prepare(update_sql(table, v.column));
    bind_value(s, 1, v.value);
    s.bind(2, id);
    s.run();
  }
}

// Keeps NULL apart from a stored 0 by testing for NULL before reading the integer.
std::optional<std::int64_t> opt_int(const Stmt& s, int col) {
  return s.is_null(col) ? std::nullopt : std::optional(s.int64(col));
}

// The order is a contract with read_server, which reads by index. Adding a column in the middle
// shifts every index after it, so append at the end or renumber both together.
constexpr const char* k_server_cols =
    "id, name, owner_id, icon, banner, description, is_public, welcome_message, system_channel_id, "
    "afk_channel_id, rules_channel_id, vanity_url, content_filter, server_category, "
    "verification_enabled, verification_rules, boost_count, created_at";

// Expects a statement already stepped onto a row and selected with k_server_cols. Flags are stored
// as integers, and any non-zero value reads as true.
ServerRow read_server(const Stmt& s) {
  ServerRow r;
  r.id = s.int64(0);
  r.name = s.text(1);
  r.owner_id = s.int64(2);
  r.icon = s.opt_text(3);
  r.banner = s.opt_text(4);
  r.description = s.opt_text(5);
  r.is_public = s.int64(6) != 0;
  r.welcome_message = s.opt_text(7);
  r.system_channel_id = opt_int(s, 8);
  r.afk_channel_id = opt_int(s, 9);
  r.rules_channel_id = opt_int(s, 10);
  r.vanity_url = s.opt_text(11);
  r.content_filter = s.text(12);
  r.server_category = s.opt_text(13);
  r.verification_enabled = s.int64(14) != 0;
  r.verification_rules = s.opt_text(15);
  r.boost_count = static_cast<int>(s.int64(16));
  r.created_at = s.int64(17);
  return r;
}

// Same contract as k_server_cols, here with read_channel: position in this list is the index used
// there, from id at 0 to created_at at 18.
constexpr const char* k_channel_cols =
    "id, server_id, name, type, position, category_id, topic, slowmode_delay, is_nsfw, archived, "
    "user_limit, voice_password_hash, bitrate, is_auto_create, auto_create_name, is_temporary, "
    "default_sort, require_tag, created_at";

ChannelRow read_channel(const Stmt& s) {
  ChannelRow r;
  r.id = s.int64(0);
  r.server_id = s.int64(1);
  r.name = s.text(2);
  r.type = s.text(3);
  r.position = static_cast<int>(s.int64(4));
  r.category_id = opt_int(s, 5);
  r.topic = s.opt_text(6);
  r.slowmode_delay = static_cast<int>(s.int64(7));
  r.is_nsfw = s.int64(8) != 0;
  r.archived = s.int64(9) != 0;
  // The field is an optional int, so opt_int, which yields 64-bit values, does not fit. When the
  // column is NULL the field keeps its empty default.
  if (!s.is_null(10)) r.user_limit = static_cast<int>(s.int64(10));
  r.voice_password_hash = s.opt_text(11);
  r.bitrate = static_cast<int>(s.int64(12));
  r.is_auto_create = s.int64(13) != 0;
  r.auto_create_name = s.opt_text(14);
  r.is_temporary = s.int64(15) != 0;
  r.default_sort = s.text(16);
  r.require_tag = s.int64(17) != 0;
  r.created_at = s.int64(18);
  return r;
}

// Both role queries spell out their column list themselves, so a change to these indexes has to be
// made in roles_of and role_by_id as well.
RoleRow read_role(const Stmt& s) {
  RoleRow r;
  r.id = s.int64(0);
  r.server_id = s.int64(1);
  r.name = s.text(2);
  r.color = s.int64(3);
  // The column is a signed 64-bit integer. The cast restores the bit mask that insert_role stored,
  // including the top bit, which would show as a negative number in the database.
  r.permissions = static_cast<std::uint64_t>(s.int64(4));
  r.position = static_cast<int>(s.int64(5));
  r.hoisted = s.int64(6) != 0;
  r.mentionable = s.int64(7) != 0;
  r.is_everyone = s.int64(8) != 0;
  return r;
}

// Shared by public_templates and templates_of, whose column lists must keep the same order as
// these indexes.
TemplateRow read_template(const Stmt& s) {
  TemplateRow t;
  t.id = s.int64(0);
  t.owner_id = s.int64(1);
  t.name = s.text(2);
  t.description = s.opt_text(3);
  t.template_data = s.text(4);
  t.is_public = s.int64(5) != 0;
  t.usage_count = static_cast<int>(s.int64(6));
  t.created_at = s.int64(7);
  return t;
}

}  // namespace

// --- servers and members

void insert_server(Conn& c, const ServerRow& r) {
  // Only these seven columns are written. Other fields set in the row, such as banner or
  // vanity_url, are ignored and the new row takes the table's defaults for them; update_server can
  // set them afterwards.
  auto s = c.prepare(
      "INSERT INTO servers (id, name, owner_id, icon, description, is_public, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.bind(1, r.id).bind(2, r.name).bind(3, r.owner_id).bind(4, r.icon).bind(5, r.description);
  // The flag is widened to a 64-bit integer, the form in which read_server reads it back.
  s.bind(6, static_cast<std::int64_t>(r.is_public)).bind(7, r.created_at);
  s.run();
}

std::optional<ServerRow> server_by_id(Conn& c, std::int64_t id) {
  // Built on the first call and reused; initialisation of a function-local static is thread-safe
  // in C++.
  static const std::string sql = std::string("SELECT ") + k_server_cols + " FROM servers WHERE id = ?1";
  auto s = c.prepare(sql.c_str());
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_server(s);
}

std::vector<ServerRow> servers_of_user(Conn& c, std::int64_t user_id) {
  // The subquery tests membership without joining, so a server appears once and the columns need
  // no table prefix. Ownership plays no part: an owner with no row in members does not get the
  // server listed.
  static const std::string sql =
      std::string("SELECT ") + k_server_cols +
      " FROM servers WHERE id IN (SELECT server_id FROM members WHERE user_id = ?1)"
      " ORDER BY id";
  auto s = c.prepare(sql.c_str());
  s.bind(1, user_id);
  std::vector<ServerRow> out;
  while (s.step()) out.push_back(read_server(s));
  return out;
}

void update_server(Conn& c, std::int64_t id, const std::vector<ColumnValue>& values) {
  update_columns(c, "servers", id, values);
}

// The statement names only the servers table; what becomes of rows that refer to the server is up
// to the schema. Deleting an unknown id does nothing and is not reported.
void delete_server(Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM servers WHERE id = ?1");
  s.bind(1, id);
  s.run();
}

// Increments inside SQL, so two concurrent boosts are both counted, where reading, adding and
// writing back could lose one. The count is read by a second statement, so without a transaction
// it may already include somebody else's boost. An unknown id gives 0.
int add_boost(Conn& c, std::int64_t id) {
  {
    // The inner block ends the life of this statement, which resets it and hands it back to the
    // connection's cache before the SELECT starts.
    auto s = c.prepare("UPDATE servers SET boost_count = boost_count + 1 WHERE id = ?1");
    s.bind(1, id);
    s.run();
  }
  auto s = c.prepare("SELECT boost_count FROM servers WHERE id = ?1");
  s.bind(1, id);
  return s.step() ? static_cast<int>(s.int64(0)) : 0;
}

bool is_member(Conn& c, std::int64_t server_id, std::int64_t user_id) {
  // Selects a constant because only the presence of a row matters: step is true when there is one.
  auto s = c.prepare("SELECT 1 FROM members WHERE server_id = ?1 AND user_id = ?2");
  s.bind(1, server_id).bind(2, user_id);
  return s.step();
}

void add_member(Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now) {
  // Joining again is harmless: on a conflict the existing row stays as it was, including its first
  // joined_at, and the caller is not told.
  auto s = c.prepare(
      "INSERT INTO members (server_id, user_id, joined_at) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
  s.bind(1, server_id).bind(2, user_id).bind(3, now);
  s.run();
}

void remove_member(Conn& c, std::int64_t server_id, std::int64_t user_id) {
  auto s = c.prepare("DELETE FROM members WHERE server_id = ?1 AND user_id = ?2");
  s.bind(1, server_id).bind(2, user_id);
  s.run();
}

int member_count(Conn& c, std::int64_t server_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM members WHERE server_id = ?1");
  s.bind(1, server_id);
  // An aggregate without GROUP BY yields exactly one row even for an empty server, so the result
  // of step needs no check and the count is then 0.
  s.step();
  return static_cast<int>(s.int64(0));
}

namespace {
// Ends inside the WHERE clause on purpose: members_of appends an ORDER BY and member appends a
// further AND condition. Parameter ?1 is taken by the server id, so additions start at ?2. The
// column order is fixed by read_member.
constexpr const char* k_member_sql =
    "SELECT m.user_id, u.username, m.nickname, u.avatar, u.status, m.joined_at, m.verified_at "
    "FROM members m JOIN users u ON u.id = m.user_id WHERE m.server_id = ?1";

// The name, avatar and status come from users, while nickname, joined_at and verified_at belong to
// the membership and can differ from one server to another.
MemberRow read_member(const Stmt& s) {
  MemberRow m;
  m.user_id = s.int64(0);
  m.username = s.text(1);
  m.nickname = s.opt_text(2);
  m.avatar = s.opt_text(3);
  m.status = s.text(4);
  m.joined_at = s.int64(5);
  m.verified_at = opt_int(s, 6);
  return m;
}
}  // namespace

std::vector<MemberRow> members_of(Conn& c, std::int64_t server_id) {
  // The user id breaks ties, so members who joined at the same time keep a stable order between
  // calls.
  static const std::string sql = std::string(k_member_sql) + " ORDER BY m.joined_at, m.user_id";
  auto s = c.prepare(sql.c_str());
  s.bind(1, server_id);
  std::vector<MemberRow> out;
  while (s.step()) out.push_back(read_member(s));
  return out;
}

std::optional<MemberRow> member(Conn& c, std::int64_t server_id, std::int64_t user_id) {
  static const std::string sql = std::string(k_member_sql) + " AND m.user_id = ?2";
  auto s = c.prepare(sql.c_str());
  s.bind(1, server_id).bind(2, user_id);
  if (!s.step()) return std::nullopt;
  return read_member(s);
}

std::vector<std::int64_t> co_members(Conn& c, std::int64_t user_id) {
  // Joins members to itself on the server. DISTINCT is needed because a shared server yields a row
  // each: two users who are together in three servers would otherwise be returned three times. The
  // <> test drops the user's own rows.
  auto s = c.prepare(
      "SELECT DISTINCT o.user_id FROM members m JOIN members o ON o.server_id = m.server_id "
      "WHERE m.user_id = ?1 AND o.user_id <> ?1");
  s.bind(1, user_id);
  std::vector<std::int64_t> out;
  while (s.step()) out.push_back(s.int64(0));
  return out;
}

std::unordered_set<std::int64_t> members_among(Conn& c, std::int64_t server_id,
                                               const std::vector<std::int64_t>& candidates) {
  std::unordered_set<std::int64_t> out;
  // With no candidates the answer is known, so the member list is not read at all.
  if (candidates.empty()) return out;
  // One query for the whole audience: the member list is usually smaller than the candidates.
  auto s = c.prepare("SELECT user_id FROM members WHERE server_id = ?1");
  s.bind(1, server_id);
  // Turning the list into a set removes duplicates and makes each test below a hash lookup instead
  // of a scan of the vector.
  std::unordered_set<std::int64_t> wanted(candidates.begin(), candidates.end());
  while (s.step())
    if (auto u = s.int64(0); wanted.count(u)) out.insert(u);
  return out;
}

// --- roles and permissions

void insert_role(Conn& c, const RoleRow& r) {
  auto s = c.prepare(
      "INSERT INTO roles (id, server_id, name, color, permissions, position, hoisted, mentionable, "
      "is_everyone) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  s.bind(1, r.id).bind(2, r.server_id).bind(3, r.name).bind(4, r.color);
  // Stored as the signed integer with the same bits, since the column type is signed; read_role
  // casts it back.
  s.bind(5, static_cast<std::int64_t>(r.permissions)).bind(6, r.position);
  s.bind(7, static_cast<std::int64_t>(r.hoisted)).bind(8, static_cast<std::int64_t>(r.mentionable));
  s.bind(9, static_cast<std::int64_t>(r.is_everyone));
  s.run();
}

std::vector<RoleRow> roles_of(Conn& c, std::int64_t server_id) {
  // The highest position comes first, and roles sharing a position are ordered by id.
  auto s = c.prepare(
      "SELECT id, server_id, name, color, permissions, position, hoisted, mentionable, is_everyone "
      "FROM roles WHERE server_id = ?1 ORDER BY position DESC, id");
  s.bind(1, server_id);
  std::vector<RoleRow> out;
  while (s.step()) out.push_back(read_role(s));
  return out;
}

std::optional<RoleRow> role_by_id(Conn& c, std::int64_t id) {
  auto s = c.prepare(
      "SELECT id, server_id, name, color, permissions, position, hoisted, mentionable, is_everyone "
      "FROM roles WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_role(s);
}

// Returns only the roles assigned through member_roles. A role marked is_everyone appears here
// only if it has a row there, so code computing permissions must not count on finding it in this
// list.
std::vector<std::int64_t> member_role_ids(Conn& c, std::int64_t server_id, std::int64_t user_id) {
  auto s =
      c.prepare("SELECT role_id FROM member_roles WHERE server_id = ?1 AND user_id = ?2 ORDER BY role_id");
  s.bind(1, server_id).bind(2, user_id);
  std::vector<std::int64_t> out;
  while (s.step()) out.push_back(s.int64(0));
  return out;
}

// --- categories

void insert_category(Conn& c, const CategoryRow& r) {
  auto s = c.prepare("INSERT INTO categories (id, server_id, name, position) VALUES (?1, ?2, ?3, ?4)");
  s.bind(1, r.id).bind(2, r.server_id).bind(3, r.name).bind(4, r.position);
  s.run();
}

std::vector<CategoryRow> categories_of(Conn& c, std::int64_t server_id) {
  // The brace initialisation below depends on both this column order and the field order of
  // CategoryRow; category_by_id relies on the same pair.
  auto s = c.prepare(
      "SELECT id, server_id, name, position FROM categories WHERE server_id = ?1 ORDER BY position, id");
  s.bind(1, server_id);
  std::vector<CategoryRow> out;
  while (s.step()) out.push_back({s.int64(0), s.int64(1), s.text(2), static_cast<int>(s.int64(3))});
  return out;
}

std::optional<CategoryRow> category_by_id(Conn& c, std::int64_t id) {
  auto s = c.prepare("SELECT id, server_id, name, position FROM categories WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return CategoryRow{s.int64(0), s.int64(1), s.text(2), static_cast<int>(s.int64(3))};
}

void delete_category(Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM categories WHERE id = ?1");
  s.bind(1, id);
  s.run();
}

// --- channels

void insert_channel(Conn& c, const ChannelRow& r) {
  // Writes twelve of the channel columns. Values in the row for the others, such as archived,
  // voice_password_hash or default_sort, are ignored and the table's defaults apply until
  // update_channel changes them.
  auto s = c.prepare(
      "INSERT INTO channels (id, server_id, name, type, position, category_id, topic, slowmode_delay, "
      "is_nsfw, "
      "user_limit, bitrate, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  s.bind(1, r.id).bind(2, r.server_id).bind(3, r.name).bind(4, r.type).bind(5, r.position);
  s.bind(6, r.category_id).bind(7, r.topic).bind(8, r.slowmode_delay);
  s.bind(9, static_cast<std::int64_t>(r.is_nsfw));
  // No limit is written as NULL rather than 0, so read_channel can give back an empty optional.
  if (r.user_limit)
    s.bind(10, *r.user_limit);
  else
    s.bind_null(10);
  s.bind(11, r.bitrate).bind(12, r.created_at);
  s.run();
}

std::vector<ChannelRow> channels_of(Conn& c, std::int64_t server_id) {
  // Covers the whole server in one list, ordered by position alone. Positions are numbered
  // separately in each category, so channels of different categories interleave and the caller has
  // to group them by category_id.
  static const std::string sql =
      std::string("SELECT ") + k_channel_cols + " FROM channels WHERE server_id = ?1 ORDER BY position, id";
  auto s = c.prepare(sql.c_str());
  s.bind(1, server_id);
  std::vector<ChannelRow> out;
  while (s.step()) out.push_back(read_channel(s));
  return out;
}

std::optional<ChannelRow> channel_by_id(Conn& c, std::int64_t id) {
  static const std::string sql = std::string("SELECT ") + k_channel_cols + " FROM channels WHERE id = ?1";
  auto s = c.prepare(sql.c_str());
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_channel(s);
}

void update_channel(Conn& c, std::int64_t id, const std::vector<ColumnValue>& values) {
  update_columns(c, "channels", id, values);
}

void delete_channel(Conn& c, std::int64_t id) {
  auto s = c.prepare("DELETE FROM channels WHERE id = ?1");
  s.bind(1, id);
  s.run();
}

// Gives the position after the last channel of one category, or of the channels without a category
// when category_id is empty. Nothing is reserved: two callers that ask before either inserts get
// the same number.
int next_channel_position(Conn& c, std::int64_t server_id, std::optional<std::int64_t> category_id) {
  // With positions 0, 1 and 4 the result is 5, so gaps are not filled. With no channel MAX is
  // NULL, NULL + 1 stays NULL, and COALESCE turns it into 0. IS NOT DISTINCT FROM treats two NULLs
  // as equal; a plain = would never match the channels without a category.
  auto s = c.prepare(
      "SELECT COALESCE(MAX(position) + 1, 0) FROM channels WHERE server_id = ?1 AND category_id IS NOT "
      "DISTINCT FROM ?2");
  s.bind(1, server_id).bind(2, category_id);
  s.step();
  return static_cast<int>(s.int64(0));
}

std::unordered_set<std::int64_t> hidden_channels(Conn& c, std::int64_t user_id, std::int64_t server_id) {
  // The hidden marks hold no server id, so the join to channels is what limits them to this
  // server.
  auto s = c.prepare(
      "SELECT h.channel_id FROM channel_hidden h JOIN channels ch ON ch.id = h.channel_id "
      "WHERE h.user_id = ?1 AND ch.server_id = ?2");
  s.bind(1, user_id).bind(2, server_id);
  std::unordered_set<std::int64_t> out;
  while (s.step()) out.insert(s.int64(0));
  return out;
}

void set_channel_hidden(Conn& c, std::int64_t user_id, std::int64_t channel_id, bool hidden) {
  // Both statements take the same two parameters in the same order, which lets the binding below
  // be shared. Repeating either one changes nothing.
  auto s =
      hidden ? c.prepare(
                   "INSERT INTO channel_hidden (user_id, channel_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING")
             : c.prepare("DELETE FROM channel_hidden WHERE user_id = ?1 AND channel_id = ?2");
  s.bind(1, user_id).bind(2, channel_id);
  s.run();
}

std::vector<std::string> channel_tags(Conn& c, std::int64_t channel_id) {
  auto s = c.prepare("SELECT name FROM channel_tags WHERE channel_id = ?1 ORDER BY position, name");
  s.bind(1, channel_id);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

bool add_channel_tag(Conn& c, std::int64_t channel_id, const std::string& name) {
  // A new tag goes to the end: the first one gets position 1, and after positions 1 and 3 the next
  // gets 4. ?1 is used twice but bound once.
  auto s = c.prepare(
      "INSERT INTO channel_tags (channel_id, name, position) "
      "VALUES (?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM channel_tags WHERE channel_id = ?1)) "
      "ON CONFLICT DO NOTHING");
  s.bind(1, channel_id).bind(2, name);
  s.run();
  // A conflict inserts no row, so a count of 0 means the tag existed. This must be read before
  // another write on the same connection replaces the count.
  return c.changes() > 0;
}

bool remove_channel_tag(Conn& c, std::int64_t channel_id, const std::string& name) {
  auto s = c.prepare("DELETE FROM channel_tags WHERE channel_id = ?1 AND name = ?2");
  s.bind(1, channel_id).bind(2, name);
  s.run();
  // False means the channel had no tag of exactly this name.
  return c.changes() > 0;
}

void mark_read(Conn& c, std::int64_t user_id, std::int64_t channel_id, std::int64_t last_id) {
  // The mark only moves forward, so a late or repeated request cannot make read messages unread.
  // With 50 stored, an incoming 30 leaves 50 and an incoming 70 replaces it. In the update,
  // excluded is the row that failed to insert and read_states the stored one.
  auto s = c.prepare(
      "INSERT INTO read_states (user_id, channel_id, last_read_id) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (user_id, channel_id) DO UPDATE SET last_read_id = CASE WHEN excluded.last_read_id > "
      "read_states.last_read_id THEN excluded.last_read_id ELSE read_states.last_read_id END");
  s.bind(1, user_id).bind(2, channel_id).bind(3, last_id);
  s.run();
}

// --- invitations and templates

void insert_invite(Conn& c, const InviteRow& r) {
  // The use count starts at a literal 0, whatever the row passed in holds.
  auto s = c.prepare(
      "INSERT INTO invites (code, server_id, creator_id, max_uses, uses, expires_at, created_at) "
      "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6)");
  s.bind(1, r.code).bind(2, r.server_id).bind(3, r.creator_id).bind(4, r.max_uses);
  s.bind(5, r.expires_at).bind(6, r.created_at);
  s.run();
}

// Looks the code up without judging it: an expired or used-up invite is returned too. Whether it
// may still be used is decided by take_invite_use.
std::optional<InviteRow> invite_by_code(Conn& c, const std::string& code) {
  auto s = c.prepare(
      "SELECT code, server_id, creator_id, max_uses, uses, expires_at, created_at FROM invites WHERE code = "
      "?1");
  s.bind(1, code);
  if (!s.step()) return std::nullopt;
  InviteRow r;
  r.code = s.text(0);
  r.server_id = s.int64(1);
  r.creator_id = s.int64(2);
  r.max_uses = static_cast<int>(s.int64(3));
  r.uses = static_cast<int>(s.int64(4));
  r.expires_at = opt_int(s, 5);
  r.created_at = s.int64(6);
  return r;
}

// Checks and counts in a single UPDATE, so two people cannot both take the last use. With max_uses
// 5 and uses 4 the row matches and becomes 5; the next call fails because 5 < 5 is false. A
// max_uses of 0 means no limit, and an invite whose expires_at equals now has already expired. An
// unknown code also gives false.
bool take_invite_use(Conn& c, const std::string& code, std::int64_t now) {
  auto s = c.prepare(
      "UPDATE invites SET uses = uses + 1 WHERE code = ?1 AND (expires_at IS NULL OR expires_at > ?2) "
      "AND (max_uses = 0 OR uses < max_uses)");
  s.bind(1, code).bind(2, now);
  s.run();
  return c.changes() > 0;
}

std::vector<TemplateRow> public_templates(Conn& c) {
  // The most used come first, with the id settling ties, and the limit bounds the size of the
  // answer however many templates are public.
  auto s = c.prepare(
      "SELECT id, owner_id, name, description, template_data, is_public, usage_count, created_at "
      "FROM templates WHERE is_public = 1 ORDER BY usage_count DESC, id LIMIT 100");
  std::vector<TemplateRow> out;
  while (s.step()) out.push_back(read_template(s));
  return out;
}

std::vector<TemplateRow> templates_of(Conn& c, std::int64_t owner_id) {
  // Lists private templates as well as public ones, highest id first and without a limit.
  auto s = c.prepare(
      "SELECT id, owner_id, name, description, template_data, is_public, usage_count, created_at "
      "FROM templates WHERE owner_id = ?1 ORDER BY id DESC");
  s.bind(1, owner_id);
  std::vector<TemplateRow> out;
  while (s.step()) out.push_back(read_template(s));
  return out;
}

}  // namespace lw::store
