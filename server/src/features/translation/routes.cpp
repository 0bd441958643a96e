// Translation: no outside service is called unless one is configured, and none can be yet, so a
// readable message answers that the service is unavailable.
#include "api/router.h"
#include "api/services.h"
#include "features/shared/message_access.h"

namespace lw::api {

namespace {

Expected<Response> translate_message(const Request&, Services& s, const Args& p) {
  LW_TRY(readable, readable_message(s, p.caller(), p.param("messageId")));
  return ApiError(503, "Traduction indisponible : aucun service de traduction n'est configuré");
}

}  // namespace

void register_translation(Router& r) {
  r.add({"POST", "/messages/{messageId}/translate", translate_message});
}

}  // namespace lw::api
