// The activity feed: replies, mentions and reactions that concern the user, and the joins and pins
// of their servers, as far as they may still see them.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "api/router.h"
#include "api/services.h"
#include "features/activity/store.h"
#include "features/shared/fields.h"
#include "perm/access.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;

constexpr int k_default_limit = 20;
constexpr int k_max_limit = 50;

// A whole number of at least `min` in the query, `fallback` when absent.
Expected<int> query_int(const Request& req, const char* name, int fallback, int min) {
  auto raw = query_value(req.query(), name);
  if (!raw) return fallback;
  long long n = 0;
  auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), n);
  if (ec != std::errc() || end != raw->data() + raw->size() || n < min || n > 1'000'000)
    return ApiError(400, std::string("Paramètre invalide : ") + name);
  return static_cast<int>(n);
}

json person(const activity::FeedRow& r) {
  return {{"username", r.actor_username}, {"avatar", opt(r.actor_avatar)}};
}

// Both shapes in one item: the page reads actor / server / channel, the panel user / channel_name.
json item_json(const activity::FeedRow& r) {
  json item = {{"id", id_to_string(r.id)},
               {"type", r.type},
               {"actor", person(r)},
               {"user", person(r)},
               {"server", r.server_name ? json{{"name", *r.server_name}} : json(nullptr)},
               {"channel", r.channel_name ? json{{"name", *r.channel_name}} : json(nullptr)},
               {"channel_name", opt(r.channel_name)},
               {"content", opt(r.content)},
               {"server_id", opt_id(r.server_id)},
               {"channel_id", opt_id(r.channel_id)},
               {"message_id", opt_id(r.message_id)},
               {"timestamp", iso8601(r.created_at)}};
  if (r.type == "reaction") item["emoji"] = opt(r.detail);
  return item;
}

Expected<Response> activity_feed(const Request& req, Services& s, const Args& p) {
  LW_TRY(limit, query_int(req, "limit", k_default_limit, 1));
  LW_TRY(offset, query_int(req, "offset", 0, 0));
  const auto user_id = p.caller().user_id;
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) {
           const auto now = s.clock.now_ms();
           return activity::feed(c, user_id, perm::viewable_channel_ids(c, user_id, now), now, offset,
                                 std::min(limit, k_max_limit));
         })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(item_json(r));
  return Response::json(200, out);
}

}  // namespace

void register_activity(Router& r) { r.add({"GET", "/activity-feed", activity_feed}); }

}  // namespace lw::api
