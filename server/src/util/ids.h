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
// Servers sharing one database each take a number (0–1023) that goes into the low 22 bits beside a
// 12-bit sequence, so that two of them never make the same id in the same millisecond.
void set_id_node(int node);

std::string id_to_string(std::int64_t id);
std::optional<std::int64_t> parse_id(std::string_view text);

// "[1,2,3]": a list bound as one parameter and opened in SQL with json_each, so that one cached
// statement serves every size.
std::string id_array(const std::vector<std::int64_t>& ids);

}  // namespace lw
