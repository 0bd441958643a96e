// Admission to the gateway: a signed-in user trades their credentials for a one-use ticket,
// since a WebSocket upgrade can carry neither a bearer header nor, across origins, cookies.
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"

namespace lw::api {

namespace {

Expected<Response> issue_ticket(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto ticket = s.tickets.issue({caller.user_id, caller.session_id}, s.clock.now_ms());
  return Response::json(200, {{"ticket", ticket}});
}

}  // namespace

void add_gateway_routes(Router& r) { r.add({"POST", "/auth/ws-ticket", issue_ticket}); }

}  // namespace lw::api
