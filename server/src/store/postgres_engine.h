#pragma once
// PostgreSQL through libpq, for servers that share one database. Statements are written with
// SQLite's "?N" placeholders and turned into "$N" here; reads run in a repeatable-read snapshot
// and writes are serializable, a lost race surfacing as DbConflict.
#include <memory>
#include <string>

#include "store/database.h"

namespace lw::store {

bool is_postgres_url(const std::string& text);
Result<std::unique_ptr<ConnBackend>> open_postgres(const std::string& url);

// "?3" → "$3", outside quoted text and identifiers.
std::string postgres_placeholders(std::string_view sql);

}  // namespace lw::store
