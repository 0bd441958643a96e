#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumenwick {

enum class RuntimeLocation {
  Machine,  // first place looked at: the engine installed for every user
  User,     // only looked at when the first gives nothing
};

// What a string read of the version value gave: `size_bytes` counts the bytes written,
// terminator included (two bytes per character, as the system's wide strings).
struct VersionRead {
  bool succeeded = false;
  std::uint32_t size_bytes = 0;
  std::string value;
};

class RuntimeReader {
 public:
  virtual ~RuntimeReader() = default;
  virtual VersionRead read_version(RuntimeLocation location) = 0;
};

// The version found, or nullopt when neither location shows one.
std::optional<std::string> find_runtime_version(RuntimeReader& reader);

// Builds the read result for a version text, sized as the wide-string read would report it.
VersionRead version_read_of(std::string_view version);

std::string runtime_missing_message(std::string_view download_url);

}  // namespace lumenwick
