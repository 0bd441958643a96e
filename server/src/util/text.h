#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// Number of code points, or nullopt when the text is not valid UTF-8.
std::optional<std::size_t> utf8_length(std::string_view text);

// Key under which user names are unique: lower case for ASCII and the Latin accented letters
// (U+00C0..U+017F), so "Élodie" and "élodie" collide.
std::string fold_case(std::string_view text);

std::string trim(std::string_view text);
std::string ascii_lower(std::string_view text);

// Decodes %XX escapes; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace lw
