// A movable clock for end-to-end tests (--test-clock): what is due in a minute can be made due now.
#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "features/shared/fields.h"
#include "util/time.h"

namespace lw::api {

namespace {

constexpr std::int64_t k_max_advance_ms = 10LL * 366 * 24 * 3600 * 1000;

Expected<Response> advance_clock(const Request& req, Services& s, const Args&) {
  if (!s.test_clock) return ApiError(404, "Introuvable");
  LW_TRY(body, parse_object(req));
  auto v = body.find("advance_ms");
  auto ms = v == body.end() ? std::nullopt : json_int(*v);
  if (!ms || *ms < 0 || *ms > k_max_advance_ms) return ApiError(400, "Champ invalide : advance_ms");
  s.test_clock->advance_ms(*ms);
  return Response::json(200, {{"now", iso8601(s.clock.now_ms())}});
}

}  // namespace

void register_test_clock(Router& r) { r.add({"POST", "/test/clock", advance_clock, Session::Optional}); }

}  // namespace lw::api
