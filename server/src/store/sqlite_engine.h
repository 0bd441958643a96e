#pragma once
// The embedded engine: SQLite in WAL mode on a file of the data folder.
#include <filesystem>
#include <memory>

#include "store/database.h"

namespace lw::store {

Result<std::unique_ptr<ConnBackend>> open_sqlite(const std::filesystem::path& file, bool create);

}  // namespace lw::store
