#include "util/ids.h"

#include <charconv>
#include <chrono>
#include <mutex>

namespace lw {

namespace {
constexpr std::int64_t k_epoch_ms = 1704067200000;  // 2024-01-01T00:00:00Z
constexpr int k_seq_bits = 22;
}  // namespace

std::int64_t next_id() {
  static std::mutex mutex;
  static std::int64_t last_ms = 0;
  static std::int64_t seq = 0;
  std::lock_guard lock(mutex);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() -
             k_epoch_ms;
  // A clock stepping back must not produce an id that already exists.
  if (now <= last_ms) {
    now = last_ms;
    if (++seq >= (std::int64_t{1} << k_seq_bits)) {
      ++now;
      seq = 0;
    }
  } else {
    seq = 0;
  }
  last_ms = now;
  return (now << k_seq_bits) | seq;
}

std::string id_to_string(std::int64_t id) { return std::to_string(id); }

std::optional<std::int64_t> parse_id(std::string_view text) {
  std::int64_t v = 0;
  if (text.empty() || text.size() > 19) return std::nullopt;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

std::string id_array(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

}  // namespace lw
