#pragma once
// What clients receive of a channel.
#include <nlohmann/json.hpp>

#include "store/communities.h"

namespace lw::api {

// `hidden`: the caller chose to hide it from their list.
nlohmann::json channel_json(const store::ChannelRow& c, bool hidden);

}  // namespace lw::api
