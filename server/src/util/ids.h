#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// 64-bit ids ordered by creation time: milliseconds since 2024-01-01 in the high 42 bits,
// a per-millisecond sequence in the low 22. Unique across every kind of record.
std::int64_t next_id();

std::string id_to_string(std::int64_t id);
std::optional<std::int64_t> parse_id(std::string_view text);

}  // namespace lw
