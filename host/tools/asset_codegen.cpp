#include "asset_codegen.h"

#include "assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>

namespace lumenwick::codegen {

namespace fs = std::filesystem;

Result<std::vector<SourceFile>> collect_files(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Error{root.string() + " : dossier introuvable"};

  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return Error{root.string() + " : " + ec.message()};
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Error{it->path().string() + " : " + ec.message()};
    const auto& entry = *it;
    auto status = entry.status(ec);
    if (ec) return Error{entry.path().string() + " : " + ec.message()};
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return Error{entry.path().string() + " : pas un fichier ordinaire"};
    auto relative = entry.path().lexically_relative(root).generic_string();
    for (char c : relative) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
        return Error{entry.path().string() + " : nom de fichier non pris en charge"};
    }
    files.push_back(SourceFile{"/" + relative, entry.path()});
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

namespace {

Result<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{file.string() + " : lecture impossible"};
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) return Error{file.string() + " : lecture interrompue"};
  return data.str();
}

Result<std::string> compress(const std::string& data, int quality, const fs::path& file) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return Error{file.string() + " : compression Brotli impossible"};
  out.resize(size);
  return out;
}

// A string literal holding any bytes: printable ASCII as is, the rest as three-digit octal,
// which can never swallow a following digit.
void append_literal(std::string& out, const std::string& bytes) {
  constexpr std::size_t kPerLine = 96;
  out += "    \"";
  std::size_t on_line = 0;
  for (unsigned char c : bytes) {
    if (on_line == kPerLine) {
      out += "\"\n    \"";
      on_line = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      buf[0] = '\\';
      buf[1] = static_cast<char>('0' + ((c >> 6) & 7));
      buf[2] = static_cast<char>('0' + ((c >> 3) & 7));
      buf[3] = static_cast<char>('0' + (c & 7));
      buf[4] = '\0';
      out += buf;
    }
    ++on_line;
  }
  out += "\"";
}

}  // namespace

Result<std::string> generate_table_source(const std::vector<SourceFile>& files, int quality) {
  std::string out;
  out += "// Generated from the client's build output by lumenwick-assetgen. Do not edit.\n";
  out += "#include \"assets.h\"\n\n";
  out += "namespace lumenwick {\n\nnamespace {\n\n";

  std::vector<std::size_t> sizes;
  std::vector<std::size_t> compressed_sizes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto data = read_file(files[i].file);
    if (!data) return data.error();
    auto packed = compress(data.value(), quality, files[i].file);
    if (!packed) return packed.error();
    sizes.push_back(data.value().size());
    compressed_sizes.push_back(packed.value().size());
    out += "// " + files[i].path + "\n";
    out += "constexpr char kData" + std::to_string(i) + "[] =\n";
    append_literal(out, packed.value());
    out += ";\n\n";
  }

  out += "constexpr AssetEntry kTable[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "    {\"" + files[i].path + "\", \"" + std::string(mime_for_path(files[i].path)) + "\", " +
           std::to_string(sizes[i]) + "u, std::string_view(kData" + std::to_string(i) + ", " +
           std::to_string(compressed_sizes[i]) + "u)},\n";
  }
  if (files.empty()) out += "    {\"\", \"\", 0u, std::string_view()},\n";
  out += "};\n\n} // namespace\n\n";
  out += "AssetTable embedded_assets()\n{\n    return AssetTable(kTable, " + std::to_string(files.size()) +
         "u);\n}\n\n";
  out += "} // namespace lumenwick\n";
  return out;
}

}  // namespace lumenwick::codegen
