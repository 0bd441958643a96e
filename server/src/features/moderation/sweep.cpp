#include "features/moderation/sweep.h"

#include "features/moderation/store.h"
#include "features/shared/publish.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::moderation {

void end_timeouts(Services& s, std::int64_t now) {
  auto ended = s.db.write([&](store::Conn& c) { return clear_ended_timeouts(c, now); });
  if (!ended) return;
  for (const auto& t : *ended)
    publish(s, {gateway::Audience::Kind::User, t.user_id}, protocol::type::USER_TIMEOUT_LIFTED,
            {{"server_id", id_to_string(t.server_id)}});
}

}  // namespace lw::api::moderation
