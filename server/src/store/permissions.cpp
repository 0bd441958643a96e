/*
 * Runs the read-only queries behind a permission decision: who is in a server, which roles they
 * hold, how long they are timed out and which overwrites its channels carry. Rows are copied into
 * plain structs, so results outlive the statements that produced them. The overwrite queries share
 * one row reader that goes by column position. No transaction is opened here, so where a result is
 * built from two queries, a consistent view of both depends on the caller's transaction.
 */
#include "store/permissions.h"

#include <algorithm>
#include <unordered_map>

#include "store/database.h"

namespace lw::store {

namespace {

// read_overwrite takes these columns by position, and overwrites_in_server repeats the list with a
// table prefix, so all three must change together.
constexpr const char* k_overwrite_columns = "channel_id, target_id, target_type, allow, deny";

// The masks are stored as signed 64-bit integers and cast back bit for bit: a stored -1 becomes a
// mask with all 64 bits set.
OverwriteRow read_overwrite(const Stmt& s) {
  return {s.int64(0), s.int64(1), s.text(2) == "member", static_cast<std::uint64_t>(s.int64(3)),
          static_cast<std::uint64_t>(s.int64(4))};
}

std::vector<OverwriteRow> read_overwrites(Stmt& s) {
  std::vector<OverwriteRow> out;
  while (s.step()) out.push_back(read_overwrite(s));
  return out;
}

}  // namespace

std::optional<std::int64_t> access_version(Conn& c, std::int64_t server_id) {
  auto s = c.prepare("SELECT access_version FROM servers WHERE id = ?1");
  s.bind(1, server_id);
  if (!s.step()) return std::nullopt;
  return s.int64(0);
}

std::vector<MemberStanding> standings_of(Conn& c, std::int64_t server_id) {
  std::vector<MemberStanding> out;
  // Maps a user id to an index in `out`; an index stays valid while the vector grows, which a
  // pointer would not.
  std::unordered_map<std::int64_t, std::size_t> at;
  auto s = c.prepare("SELECT user_id, timeout_until FROM members WHERE server_id = ?1");
  s.bind(1, server_id);
  while (s.step()) {
    MemberStanding m{s.int64(0), {}, std::nullopt};
    if (!s.is_null(1)) m.timeout_until = s.int64(1);
    at.emplace(m.user_id, out.size());
    out.push_back(std::move(m));
  }
  auto r = c.prepare("SELECT user_id, role_id FROM member_roles WHERE server_id = ?1");
  r.bind(1, server_id);
  // A role row whose user was not among the members read above is skipped.
  while (r.step())
    if (auto it = at.find(r.int64(0)); it != at.end()) out[it->second].role_ids.push_back(r.int64(1));
  return out;
}

std::vector<OverwriteRow> overwrites_of(Conn& c, std::int64_t channel_id) {
  auto s = c.prepare(std::string("SELECT ") + k_overwrite_columns +
                     " FROM channel_overwrites WHERE channel_id = ?1 ORDER BY target_id");
  s.bind(1, channel_id);
  return read_overwrites(s);
}

std::optional<OverwriteRow> overwrite(Conn& c, std::int64_t channel_id, std::int64_t target_id) {
  auto s = c.prepare(std::string("SELECT ") + k_overwrite_columns +
                     " FROM channel_overwrites WHERE channel_id = ?1 AND target_id = ?2");
  s.bind(1, channel_id).bind(2, target_id);
  if (!s.step()) return std::nullopt;
  return read_overwrite(s);
}

std::vector<OverwriteRow> overwrites_in_server(Conn& c, std::int64_t server_id) {
  auto s = c.prepare(
      "SELECT o.channel_id, o.target_id, o.target_type, o.allow, o.deny FROM channel_overwrites o "
      "JOIN channels ch ON ch.id = o.channel_id WHERE ch.server_id = ?1 ORDER BY o.channel_id, o.target_id");
  s.bind(1, server_id);
  return read_overwrites(s);
}

std::optional<MemberStanding> standing(Conn& c, std::int64_t server_id, std::int64_t user_id) {
  auto s = c.prepare("SELECT timeout_until FROM members WHERE server_id = ?1 AND user_id = ?2");
  s.bind(1, server_id).bind(2, user_id);
  if (!s.step()) return std::nullopt;
  MemberStanding out{user_id, member_role_ids(c, server_id, user_id), std::nullopt};
  if (!s.is_null(0)) out.timeout_until = s.int64(0);
  return out;
}

}  // namespace lw::store
