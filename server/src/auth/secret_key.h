#pragma once
// The server's own secret: seals the second-factor secrets at rest and keys the hashes of
// low-entropy codes. Lives in a file readable by the server alone.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lw::auth {

class SecretKey {
 public:
  // Reads the 32-byte key from `file`, creating it (mode 0600) when it does not exist.
  static Result<SecretKey> load_or_create(const std::filesystem::path& file);
  static SecretKey from_bytes(std::string bytes) { return SecretKey(std::move(bytes)); }

  std::string seal(std::string_view plain) const;
  std::optional<std::string> open(std::string_view sealed) const;
  // A sub-key for one purpose, so a single secret serves several uses independently.
  std::string derive(std::string_view purpose) const;

 private:
  explicit SecretKey(std::string bytes) : m_key(std::move(bytes)) {}
  std::string m_key;
};

}  // namespace lw::auth
