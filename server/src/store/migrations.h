#pragma once
#include <string>

#include "util/result.h"

namespace lw::store {

class Conn;

// The schema version this binary writes; a data folder with a higher one is refused.
int current_schema_version();

// A schema step as PostgreSQL takes it: 64-bit integers, BYTEA, and each trigger's body in a
// function of its own. The steps are written once, in SQLite's words.
std::string postgres_schema(const std::string& sqlite_ddl);

// Brings the database up to current_schema_version(), one numbered step per transaction.
Status migrate(Conn& c);

}  // namespace lw::store
