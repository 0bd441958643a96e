// Saved messages: a personal list of messages the user can still read. An entry whose message
// the user can no longer read stays stored but is left out of the list, and comes back with the
// right.
#include <map>
#include <optional>
#include <string>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/saved/store.h"
#include "features/shared/message_access.h"
#include "features/uploads/store.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "util/ids.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// Given both for an id that does not parse and for a message the user has no entry for.
constexpr const char* k_not_saved = "Ce message n'est pas sauvegardé";

// An id given as a string or a number; nullopt when absent or neither.
std::optional<std::int64_t> id_field(const json& body, const char* name) {
  auto f = body.find(name);
  if (f == body.end() || f->is_null()) return std::nullopt;
  if (f->is_string()) return parse_id(f->get<std::string>());
  // Fractions and other types fall through to nullopt.
  if (f->is_number_integer()) return f->get<std::int64_t>();
  return std::nullopt;
}

// A place named in the body must be the message's own; an absent one is not checked.
bool names_the_same(const json& body, const char* name, std::int64_t actual) {
  auto f = body.find(name);
  if (f == body.end()) return true;
  // A member that is present but null or malformed counts as a mismatch: leaving channel_id out
  // passes, while sending it as null does not.
  auto given = id_field(body, name);
  return given && *given == actual;
}

json ref_json(const saved::SavedRef& r) {
  return {{"id", id_to_string(r.id)}, {"saved_at", iso8601(r.saved_at)}};
}

// Saving twice is harmless: the first request answers 201, later ones 200 with the original entry
// and its first saved_at.
Expected<Response> save_message(const Request& req, Services& s, const Args& p) {
  LW_TRY(body, parse_object(req));
  auto message_id = id_field(body, "message_id");
  if (!message_id) return ApiError(404, k_message_not_found);
  struct Saved {
    saved::SavedRef ref;
    bool created = false;
  };
  LW_TRY(
      done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Saved> {
        const auto now = s.clock.now_ms();
        // Read access is checked in the same transaction as the insert, so it cannot be lost
        // between the two.
        LW_TRY(r, readable_message_in(c, p.caller(), *message_id, now));
        // A wrong place gives the same 404 as an unknown message, so the answer does not tell that
        // the message exists elsewhere.
        if (!names_the_same(body, "channel_id", r.ch.id) || !names_the_same(body, "server_id", r.a.server.id))
          return ApiError(404, k_message_not_found);
        // Insert first, then look up. save returns nothing only when an entry already exists, so
        // within this transaction the lookup should find it; coming back empty is treated as an
        // internal failure.
        if (auto made = saved::save(c, p.caller().user_id, r.m.id, now)) return Saved{*made, true};
        auto had = saved::saved_entry(c, p.caller().user_id, r.m.id);
        if (!had) return internal_failure();
        return Saved{*had, false};
      })));
  return Response::json(done.created ? 201 : 200, ref_json(done.ref));
}

// Works in three passes inside one read: keep the entries in readable channels, gather the files
// of those messages, then build the list in the order saved_of gave.
Expected<Response> list_saved(const Request&, Services& s, const Args& p) {
  const auto user_id = p.caller().user_id;
  LW_TRY(page, stored(s.db.read([&](store::Conn& c) -> json {
           // Taken once, so messages, rights and files are all judged at the same instant.
           const auto now = s.clock.now_ms();
           auto rows = saved::saved_of(c, user_id, now);
           // Rights are read once per server and per channel, however many entries share them.
           std::map<std::int64_t, std::optional<perm::Standing>> standing;
           std::map<std::int64_t, bool> readable;
           // Points into rows, which must not grow or be reordered until the list is built.
           std::vector<const saved::SavedRow*> kept;
           std::vector<std::int64_t> ids;
           for (const auto& r : rows) {
             // The channel starts as unreadable and is worked out only on its first entry. Ten
             // entries spread over three channels of one server cost one standing read and three
             // channel reads.
             auto [seen, is_new] = readable.try_emplace(r.channel_id, false);
             if (is_new) {
               auto [who, first] = standing.try_emplace(r.server_id);
               if (first) who->second = perm::read_standing(c, r.server_id, user_id, now);
               // An empty standing is kept in the map too, so a server the user has left is looked
               // up once and its channels stay unreadable.
               if (who->second) {
                 auto perms = perm::in_channel(c, *who->second, r.channel_id);
                 // Both flags are needed: seeing the channel without its history is not enough.
                 seen->second = (perms & flags::VIEW_CHANNEL) && (perms & flags::READ_MESSAGE_HISTORY);
               }
             }
             if (!seen->second) continue;
             kept.push_back(&r);
             ids.push_back(r.message_id);
           }
           std::map<std::int64_t, json> files;
           for (const auto& a : uploads::attachments_of(c, ids)) {
             // A file that expires exactly now is already gone, the same limit saved_of applies to
             // messages.
             if (a.expires_at && *a.expires_at <= now) continue;
             auto& list = files.try_emplace(a.message_id, json::array()).first->second;
             list.push_back({{"url", "/uploads/" + a.stored_name},
                             {"filename", a.filename},
                             {"content_type", a.content_type},
                             {"size", a.size}});
           }
           json out = json::array();
           for (const auto* r : kept) {
             auto f = files.find(r->message_id);
             // This is the entry's own id; removing an entry goes by message_id instead.
             out.push_back({{"id", id_to_string(r->id)},
                            {"message_id", id_to_string(r->message_id)},
                            {"channel_id", id_to_string(r->channel_id)},
                            {"server_id", id_to_string(r->server_id)},
                            {"server_name", r->server_name},
                            {"channel_name", r->channel_name},
                            {"author_username", r->author_username},
                            {"author_avatar", r->author_avatar ? json(*r->author_avatar) : json(nullptr)},
                            {"content", r->content ? json(*r->content) : json(nullptr)},
                            {"attachments", f != files.end() ? f->second : json::array()},
                            {"created_at", iso8601(r->created_at)},
                            {"saved_at", iso8601(r->saved_at)}});
           }
           return out;
         })));
  return Response::json(200, page);
}

// Read access is not asked for, so a user can also remove an entry that the list leaves out. The
// delete is limited to the caller's own entries.
Expected<Response> unsave_message(const Request&, Services& s, const Args& p) {
  auto message_id = parse_id(p.param("messageId"));
  if (!message_id) return ApiError(404, k_not_saved);
  LW_TRY(
      removed,
      stored(s.db.write([&](store::Conn& c) { return saved::unsave(c, p.caller().user_id, *message_id); })));
  if (!removed) return ApiError(404, k_not_saved);
  return Response::json(200, {{"ok", true}});
}

}  // namespace

void register_saved(Router& r) {
  r.add({"POST", "/saved", save_message});
  r.add({"GET", "/saved", list_saved});
  r.add({"DELETE", "/saved/{messageId}", unsave_message});
}

}  // namespace lw::api
