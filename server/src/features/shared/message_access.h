#pragma once
// Every route that names a message by its id alone asks here, so that a message the caller may
// not read answers exactly as one that does not exist.
#include <cstdint>
#include <string>

#include "api/error.h"
#include "api/router.h"
#include "api/services.h"
#include "features/messages/store.h"
#include "features/shared/access.h"
#include "store/communities.h"
#include "store/database.h"

namespace lw::api {

inline constexpr const char* k_message_not_found = "Message introuvable";

// A message as the caller may read it now: it exists, is neither pending nor expired, and the
// caller may view its channel and read its history. Missing and forbidden answer alike: 404.
struct ReadableMessage {
  Access a;
  store::ChannelRow ch;
  store::MessageRow m;
};
Expected<ReadableMessage> readable_message_in(store::Conn& c, const Caller& caller, std::int64_t message_id,
                                              std::int64_t now);
Expected<ReadableMessage> readable_message(Services& s, const Caller& caller, const std::string& id_text);

}  // namespace lw::api
