// Reports: a member flags a message for the moderators; one open report per member and message.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/reports/store.h"
#include "features/shared/fields.h"
#include "features/shared/message_access.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
using namespace reports;

constexpr std::size_t k_max_comment = 500;
// Matched exactly, so "Spam" is refused.
constexpr std::array<std::string_view, 4> k_reasons = {"spam", "harassment", "nsfw", "other"};

Expected<Response> report_message(const Request& req, Services& s, const Args& p) {
  auto id = parse_id(p.param("messageId"));
  if (!id) return ApiError(404, k_message_not_found);
  LW_TRY(body, parse_object(req));
  ReportRow row;
  row.id = next_id();
  row.reporter_id = p.caller().user_id;
  // The type test comes before get<std::string>(), which throws on a value that is not a string.
  auto reason = body.find("reason");
  if (reason == body.end() || !reason->is_string() ||
      std::find(k_reasons.begin(), k_reasons.end(), reason->get<std::string>()) == k_reasons.end())
    return ApiError(400, "Raison du signalement invalide");
  row.reason = reason->get<std::string>();
  LW_TRY(comment, optional_string(body, "comment"));
  if (comment) {
    // The limit applies after trimming, so surrounding blanks do not count. A comment made only of
    // blanks leaves row.comment at its default, as if none had been sent.
    auto trimmed = trim(*comment);
    if (!within(trimmed, k_max_comment)) return too_long("comment", k_max_comment);
    if (!trimmed.empty()) row.comment = std::move(trimmed);
  }
  // Access, authorship and insertion share one transaction. Access comes first, so a caller who
  // cannot read the message gets that error and learns nothing about its author.
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           const auto now = s.clock.now_ms();
           LW_TRY(readable, readable_message_in(c, p.caller(), *id, now));
           if (readable.m.author_id == row.reporter_id)
             return ApiError(400, "Vous ne pouvez pas signaler votre propre message");
           row.created_at = now;
           // The insert itself detects the duplicate: a false result becomes a 409, with no
           // separate lookup beforehand. It also receives the message just read, not only its id.
           if (!insert_report(c, row, readable.m)) return ApiError(409, "Vous avez déjà signalé ce message");
           return Ok{};
         })));
  return Response::json(201, {{"ok", true}});
}

}  // namespace

void register_reports(Router& r) { r.add({"POST", "/messages/{messageId}/report", report_message}); }

}  // namespace lw::api
