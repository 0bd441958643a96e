/*
 * Builds a category's JSON from its row, with the id as a string.
 */
#include "features/categories/json.h"

#include "util/ids.h"

namespace lw::api {

nlohmann::json category_json(const store::CategoryRow& c) {
  return {{"id", id_to_string(c.id)}, {"name", c.name}, {"position", c.position}};
}

}  // namespace lw::api
