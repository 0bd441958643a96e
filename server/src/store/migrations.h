#pragma once
#include "util/result.h"

namespace lw::store {

class Conn;

// The schema version this binary writes; a data folder with a higher one is refused.
int current_schema_version();

// Brings the database up to current_schema_version(), one numbered step per transaction.
Status migrate(Conn& c);

}  // namespace lw::store
