#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// 64-bit ids ordered by creation time: milliseconds since 2024-01-01 in the high 42 bits,
// a per-millisecond sequence in the low 22. Unique across every kind of record.
std::int64_t next_id();

std::string id_to_string(std::int64_t id);
std::optional<std::int64_t> parse_id(std::string_view text);

// "[1,2,3]": a list bound as one parameter and opened in SQL with json_each, so that one cached
// statement serves every size.
std::string id_array(const std::vector<std::int64_t>& ids);

}  // namespace lw
