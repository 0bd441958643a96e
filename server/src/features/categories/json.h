#pragma once
// What clients receive of a category.
#include <nlohmann/json.hpp>

#include "store/communities.h"

namespace lw::api {

nlohmann::json category_json(const store::CategoryRow& c);

}  // namespace lw::api
