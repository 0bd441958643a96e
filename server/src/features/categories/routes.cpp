// Categories that group a server's channels.
#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/categories/events.h"
#include "features/categories/json.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
namespace flags = lw::protocol::perm;

// Reading needs only server_access, not MANAGE_CHANNELS. A server without categories gives an
// empty array rather than null, because out starts as json::array().
Expected<Response> list_categories(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return store::categories_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(category_json(r));
  return Response::json(200, out);
}

// Permission, name and position are checked before the transaction opens, so bad input costs no
// write; membership and the count are checked within it because both can change in the meantime.
Expected<Response> create_category(const Request& req, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  LW_TRY(body, parse_object(req));
  LW_TRY(name, checked_name(body, "name", 100, "Le nom de la catégorie"));
  std::optional<int> position;
  if (body.contains("position") && !body["position"].is_null()) {
    auto n = json_int(body["position"]);
    if (!n || *n < 0 || *n > 10000) return ApiError(400, "Champ invalide : position");
    position = static_cast<int>(*n);
  }
  // The trailing 0 is a placeholder position, overwritten in the transaction before the insert.
  store::CategoryRow row{next_id(), a.server.id, name, 0};
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           LW_TRY(here, still_member(c, a));
           // With 199 categories the 200th is still added; with 200 the request fails.
           if (store::categories_of(c, a.server.id).size() >= 200)
             return ApiError(400, "Ce serveur a atteint la limite de 200 catégories");
           // By default the new category takes the current count as its position: with three
           // existing, it gets 3.
           row.position =
               position ? *position : static_cast<int>(store::categories_of(c, a.server.id).size());
           store::insert_category(c, row);
           return Ok{};
         })));
  category_events::created(s, a.server.id, category_json(row));
  return Response::json(201, category_json(row));
}

Expected<Response> delete_category(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(flags::MANAGE_CHANNELS)) return ApiError(403, k_forbidden);
  auto id = parse_id(p.param("categoryId"));
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // An unparsable id, an unknown category, one of another server and a lost membership
           // give the same 404. A null id yields no category here, which is why *id can be read
           // after the transaction.
           auto cat = id ? store::category_by_id(c, *id) : std::nullopt;
           if (!cat || cat->server_id != a.server.id || !store::is_member(c, a.server.id, a.caller.user_id))
             return ApiError(404, "Catégorie introuvable");
           store::delete_category(c, cat->id);
           return Ok{};
         })));
  category_events::deleted(s, a.server.id, *id);
  return Response::json(200, {{"ok", true}});
}

}  // namespace

void register_categories(Router& r) {
  r.add({"GET", "/servers/{id}/categories", list_categories});
  r.add({"POST", "/servers/{id}/categories", create_category});
  r.add({"DELETE", "/servers/{id}/categories/{categoryId}", delete_category});
}

}  // namespace lw::api
