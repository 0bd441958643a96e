// Reminders: "remind me of this message at…", sent to the user's sessions by the dispatcher.
#include <string>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/reminders/dispatch.h"
#include "features/reminders/store.h"
#include "features/shared/message_access.h"
#include "util/ids.h"
#include "util/time.h"

namespace lw::api {

namespace {

using nlohmann::json;
using namespace reminders;

// 31,536,000,000 ms, beyond 32 bits, hence the LL.
constexpr std::int64_t k_max_ahead_ms = 365LL * 24 * 3600 * 1000;
// The refusal text below spells out this number; change both together.
constexpr int k_max_pending = 100;

// A time equal to now is refused, while one exactly 365 days ahead is accepted. The past is ruled
// out first, so the difference is positive when compared with the limit.
Expected<std::int64_t> remind_at_of(const json& body, std::int64_t now) {
  auto v = body.find("remind_at");
  if (v == body.end() || !v->is_string()) return ApiError(400, "Champ invalide : remind_at");
  auto at = parse_iso8601(v->get<std::string>());
  if (!at) return ApiError(400, "Date de rappel invalide (format ISO 8601 attendu)");
  if (*at <= now) return ApiError(400, "La date du rappel doit être dans le futur");
  if (*at - now > k_max_ahead_ms) return ApiError(400, "La date du rappel doit être dans moins d'un an");
  return *at;
}

Expected<Response> create_reminder(const Request& req, Services& s, const Args& p) {
  auto id = parse_id(p.param("messageId"));
  if (!id) return ApiError(404, k_message_not_found);
  LW_TRY(body, parse_object(req));
  ReminderRow row;
  row.id = next_id();
  row.user_id = p.caller().user_id;
  row.message_id = *id;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // One clock reading serves the access check, the date limits and created_at, so they
           // cannot disagree.
           const auto now = s.clock.now_ms();
           LW_TRY(readable, readable_message_in(c, p.caller(), row.message_id, now));
           LW_TRY(at, remind_at_of(body, now));
           // Counted in the same transaction as the insert: with 99 waiting the new one becomes
           // the hundredth, with 100 it is refused.
           if (pending_count(c, row.user_id) >= k_max_pending)
             return ApiError(400, "Limite de 100 rappels atteinte");
           // Written to the outer row, because the response reads remind_at from it after the
           // transaction.
           row.remind_at = at;
           row.created_at = now;
           insert_reminder(c, row);
           return Ok{};
         })));
  return Response::json(201, {{"id", id_to_string(row.id)}, {"remind_at", iso8601(row.remind_at)}});
}

}  // namespace

void register_reminders(Router& r) {
  r.add({"POST", "/messages/{messageId}/remind", create_reminder});
  // The task ignores the counts of sent and dropped reminders.
  r.add_frequent_task([](Services& s, std::int64_t now) { dispatch_due(s, now); });
}

}  // namespace lw::api
