#pragma once
// Files a test reads back and counts, and the multipart bodies it uploads them in.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace lw::test {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The regular files in `dir`; with `recursive`, those of its sub-folders too.
inline std::vector<std::string> files_in(const std::filesystem::path& dir, bool recursive = false) {
  std::vector<std::string> out;
  std::error_code ec;
  auto add = [&](const std::filesystem::directory_entry& e) {
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  };
  if (recursive)
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) add(e);
  else
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) add(e);
  return out;
}

// A multipart/form-data body, part by part.
class MultipartForm {
 public:
  static constexpr const char* k_boundary = "lw-test-boundary-31";

  MultipartForm& file(const std::string& filename, const std::string& data,
                      const std::string& field = "files",
                      const std::string& type = "application/octet-stream") {
    m_body += "--" + std::string(k_boundary) + "\r\nContent-Disposition: form-data; name=\"" + field +
              "\"; filename=\"" + filename + "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n";
    return *this;
  }
  // A part with its disposition written out, for names no browser quotes the plain way.
  MultipartForm& raw_part(const std::string& disposition, const std::string& data) {
    m_body += "--" + std::string(k_boundary) + "\r\nContent-Disposition: " + disposition + "\r\n\r\n" + data +
              "\r\n";
    return *this;
  }
  MultipartForm& field(const std::string& name, const std::string& value) {
    return raw_part("form-data; name=\"" + name + "\"", value);
  }
  std::string body() const { return m_body + "--" + k_boundary + "--\r\n"; }
  static std::string type() { return std::string("multipart/form-data; boundary=") + k_boundary; }

 private:
  std::string m_body;
};

}  // namespace lw::test
