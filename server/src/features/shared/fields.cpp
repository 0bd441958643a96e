/*
 * Converts between JSON values and the types that handlers work with, and checks the length of
 * text. Input that is refused comes back as an empty optional or an ApiError for the handler to
 * return. Lengths are counted with utf8_length, and json_id relies on json_int for numeric ids.
 */
#include "features/shared/fields.h"

#include "api/json_body.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

using nlohmann::json;

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt_id(const std::optional<std::int64_t>& v) { return v ? json(id_to_string(*v)) : json(nullptr); }

bool within(std::string_view text, std::size_t max) {
  // Empty text passes with length 0, so a caller that needs at least one character has to check
  // for that itself.
  auto len = utf8_length(text);
  return len && *len <= max;
}

ApiError too_long(const char* member, std::size_t max) {
  return ApiError(
      400, std::string("Champ trop long : ") + member + " (" + std::to_string(max) + " caractères au plus)");
}

Expected<std::string> checked_name(const json& body, const char* member, std::size_t max, const char* what) {
  LW_TRY(raw, required_string(body, member));
  // Trimmed before it is measured, so outer spaces do not count towards `max` and a name made of
  // spaces alone is refused as empty.
  auto name = trim(raw);
  auto len = utf8_length(name);
  if (!len || *len == 0 || *len > max)
    return ApiError(400,
                    std::string(what) + " doit contenir entre 1 et " + std::to_string(max) + " caractères");
  return name;
}

std::optional<std::int64_t> json_int(const json& v) {
  constexpr std::int64_t k_max = 1LL << 53;
  // Tested first because is_number_integer() is also true for unsigned values: read as signed,
  // 18446744073709551615 would wrap to -1 and pass the range check.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(k_max)) return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= -k_max && n <= k_max) return n;
    return std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The range is checked before the cast, since casting a double that does not fit is undefined;
    // NaN fails these comparisons too. 5.5 casts to 5, which differs from 5.5, and is refused.
    if (d >= -static_cast<double>(k_max) && d <= static_cast<double>(k_max) &&
        d == static_cast<double>(static_cast<std::int64_t>(d)))
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::int64_t> json_id(const json& v) {
  if (v.is_string()) return parse_id(v.get<std::string>());
  // Floats are left out here, so 5.0 is a valid json_int but not a valid id.
  if (v.is_number_unsigned() || v.is_number_integer()) {
    auto n = json_int(v);
    if (n && *n > 0) return n;
  }
  return std::nullopt;
}

}  // namespace lw::api
