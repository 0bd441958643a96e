#pragma once

#include "result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumenwick::codegen {

struct SourceFile {
  std::string path;  // "/assets/index.js", relative to the root, '/'-separated
  std::filesystem::path file;
};

// Every regular file under `root`, sorted by table path. Errors name the file at fault.
Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& root);

// The C++ source of the table: deterministic for the same files and quality.
Result<std::string> generate_table_source(const std::vector<SourceFile>& files, int quality);

}  // namespace lumenwick::codegen
