/*
 * Builds increasing ids from the system clock, an optional node number and a sequence, and
 * converts ids to and from decimal text. The last millisecond and sequence used live as long as
 * the process and are shared by its threads under g_mutex, which also guards the node number.
 * set_id_node affects only the ids made after it.
 */
#include "util/ids.h"

#include <charconv>
#include <chrono>
#include <mutex>

namespace lw {

namespace {
constexpr std::int64_t k_epoch_ms = 1704067200000;  // 2024-01-01T00:00:00Z
constexpr int k_seq_bits = 22;
constexpr int k_node_seq_bits = 12;

std::mutex g_mutex;
int g_node = -1;  // alone: the whole 22 bits are the sequence
}  // namespace

void set_id_node(int node) {
  std::lock_guard lock(g_mutex);
  g_node = node & 1023;
}

std::int64_t next_id() {
  static std::int64_t last_ms = 0;
  static std::int64_t seq = 0;
  std::lock_guard lock(g_mutex);
  // Alone, a millisecond has room for 4,194,304 ids; with a node number, for 4096.
  const int seq_bits = g_node < 0 ? k_seq_bits : k_node_seq_bits;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() -
             k_epoch_ms;
  // A clock stepping back must not produce an id that already exists.
  if (now <= last_ms) {
    now = last_ms;
    // A full sequence borrows the next millisecond. The ids then run ahead of the clock, and the
    // branch above keeps counting from last_ms until the clock has caught up.
    if (++seq >= (std::int64_t{1} << seq_bits)) {
      ++now;
      seq = 0;
    }
  } else {
    seq = 0;
  }
  last_ms = now;
  if (g_node < 0) return (now << k_seq_bits) | seq;
  // The node sits in bits 12 to 21: node 3 with sequence 5 gives low bits of 3 * 4096 + 5 = 12293.
  return (now << k_seq_bits) | (std::int64_t{g_node} << k_node_seq_bits) | seq;
}

std::string id_to_string(std::int64_t id) { return std::to_string(id); }

std::optional<std::int64_t> parse_id(std::string_view text) {
  std::int64_t v = 0;
  // The largest 64-bit id has 19 digits; a 19-digit number beyond it fails in from_chars.
  if (text.empty() || text.size() > 19) return std::nullopt;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Checking p refuses trailing text such as "12a", which from_chars alone would read as 12.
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
