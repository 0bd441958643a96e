// Usage: lumenwick-assetgen <client dist folder> <output .cpp> [brotli quality]
#include "asset_codegen.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  // Exit status 2 marks wrong arguments; a failure while reading, generating or writing gives 1.
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: lumenwick-assetgen <dossier client> <sortie.cpp> [qualit\u00e9 brotli]\n";
    return 2;
  }
  // The highest Brotli quality: slowest to build, smallest result.
  int quality = 11;
  if (argc == 4) {
    quality = std::atoi(argv[3]);
    if (quality < 0 || quality > 11) {
      std::cerr << "lumenwick-assetgen: qualit\u00e9 brotli hors de 0..11 : " << argv[3] << "\n";
      return 2;
    }
  }
  // The whole source is built in memory before any output is opened, so an error in collecting or
  // compressing leaves the existing file as it was.
  auto files = lumenwick::codegen::collect_files(argv[1]);
  if (!files) {
    std::cerr << "lumenwick-assetgen: " << files.error().message << "\n";
    return 1;
  }
  auto source = lumenwick::codegen::generate_table_source(files.value(), quality);
  if (!source) {
    std::cerr << "lumenwick-assetgen: " << source.error().message << "\n";
    return 1;
  }

  // Unchanged output keeps its timestamp, so nothing downstream rebuilds.
  {
    // The inner block closes this stream before the rename, since some systems refuse to replace
    // an open file.
    std::ifstream existing(argv[2], std::ios::binary);
    if (existing) {
      std::ostringstream old;
      old << existing.rdbuf();
      if (old.str() == source.value()) return 0;
    }
  }
  // The temporary file sits beside the output, so the rename stays within one file system and
  // needs no copy.
  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << source.value();
    if (!out) {
      std::cerr << "lumenwick-assetgen: " << temp << " : \u00e9criture impossible\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::cerr << "lumenwick-assetgen: " << argv[2] << " : remplacement impossible\n";
    return 1;
  }
  return 0;
}
