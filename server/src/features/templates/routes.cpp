// Server templates: the public ones and the caller's own.
#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "store/database.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;

Expected<Response> list_templates(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  // Both lists come from the same read: `first` holds the public templates and `second` the
  // caller's own. Nothing here removes a template that is in both.
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           return std::pair(store::public_templates(c), store::templates_of(c, caller.user_id));
         })));
  auto to_json = [](const store::TemplateRow& t) {
    // With exceptions turned off, text that is not JSON gives a discarded value instead of
    // throwing. It is sent as {} below, so one bad row does not fail the whole list.
    json data = json::parse(t.template_data, nullptr, false);
    return json{{"id", id_to_string(t.id)},
                {"name", t.name},
                {"description", opt(t.description)},
                {"usage_count", t.usage_count},
                {"created_at", iso8601(t.created_at)},
                {"template_data", data.is_discarded() ? json::object() : data}};
  };
  // Created as arrays so that a list without templates is sent as [] and not as null.
  json pub = json::array(), mine = json::array();
  for (const auto& t : rows.first) pub.push_back(to_json(t));
  for (const auto& t : rows.second) mine.push_back(to_json(t));
  return Response::json(200, {{"public", pub}, {"mine", mine}});
}

}  // namespace

void register_templates(Router& r) { r.add({"GET", "/templates", list_templates}); }

}  // namespace lw::api
