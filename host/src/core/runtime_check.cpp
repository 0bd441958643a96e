/*
 * Finds an installed WebView2 version through a reader supplied by the caller, and words the
 * message for when there is none. Reads carry a byte count as well as a text, and the count
 * decides whether a version is really present.
 */
#include "runtime_check.h"

namespace lumenwick {

namespace {

// An empty version string still reports its two-byte terminator.
std::optional<std::string> present(const VersionRead& read) {
  if (read.succeeded && read.size_bytes > 2) return read.value;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_runtime_version(RuntimeReader& reader) {
  // A failed read and an empty value are treated alike: both move on to the per-user location.
  if (auto version = present(reader.read_version(RuntimeLocation::Machine))) return version;
  return present(reader.read_version(RuntimeLocation::User));
}

VersionRead version_read_of(std::string_view version) {
  // The read fills a 128-byte buffer: longer values do not fit and fail.
  constexpr std::size_t kBufferBytes = 128;
  // Two bytes per character plus the terminator: 63 characters take exactly 128 bytes and fit, 64
  // take 130 and fail. Each byte of `version` counts as one character, which holds for ASCII text.
  const std::size_t bytes = (version.size() + 1) * 2;
  if (bytes > kBufferBytes) return VersionRead{false, 0, {}};
  return VersionRead{true, static_cast<std::uint32_t>(bytes), std::string(version)};
}

std::string runtime_missing_message(std::string_view download_url) {
  std::string text;
  text += "WebView2 Runtime introuvable sur cette machine.\n";
  text += "\n";
  text +=
      "Lumenwick a besoin du \u00abMicrosoft Edge WebView2 Runtime\u00bb pour s'afficher (d\u00e9j\u00e0 "
      "install\u00e9 sur "
      "la plupart des Windows 10/11 \u00e0 jour, mais pas ici).\n";
  text += "\n";
  text += "Installe-le depuis :\n";
  text += download_url;
  text += "\n";
  text += "\n";
  text += "puis relance Lumenwick.";
  return text;
}

}  // namespace lumenwick
