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

// A code point that shows nothing or changes how the text around it is drawn: controls (C0, C1),
// bidirectional controls, zero-width and filler characters, variation selectors, tags, line and
// paragraph separators, noncharacters. Such characters make look-alike names.
bool is_hidden_code_point(long cp);
// A white-space code point (ASCII or Unicode spaces), hidden ones aside.
bool is_space_code_point(long cp);

// Why a trimmed user name is refused, as the French text to show; nullopt when it is fine.
std::optional<std::string> user_name_problem(std::string_view name);

// Decodes %XX escapes; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// The decoded value of `name` in a query string ("a=1&b=2"); nullopt when absent or malformed.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// The code point at text[i], advancing i past it; -1 (i unchanged) for a malformed, overlong or
// surrogate sequence.
long decode_utf8(std::string_view text, std::size_t& i);
// Appends a valid code point (below U+110000, not a surrogate) as UTF-8.
void append_utf8(std::string& out, long cp);

}  // namespace lw
