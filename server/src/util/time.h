#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// Milliseconds since the Unix epoch. Services read time through a Clock so tests can move it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms) : m_now(start_ms) {}
  std::int64_t now_ms() const override { return m_now.load(); }
  void advance_ms(std::int64_t ms) { m_now += ms; }
  void set_ms(std::int64_t ms) { m_now = ms; }

 private:
  std::atomic<std::int64_t> m_now;
};

// The system's time moved on by what a test asked for (the server's --test-clock).
class OffsetClock final : public Clock {
 public:
  std::int64_t now_ms() const override { return m_system.now_ms() + m_offset.load(); }
  void advance_ms(std::int64_t ms) { m_offset += ms; }

 private:
  SystemClock m_system;
  std::atomic<std::int64_t> m_offset{0};
};

// "2026-12-15T11:22:33.123Z"
std::string iso8601(std::int64_t unix_ms);
// "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 9 digits (beyond milliseconds dropped), and
// "Z" or an offset "+hh:mm" / "-hh:mm"; nothing else, every field in its range.
std::optional<std::int64_t> parse_iso8601(std::string_view text);

}  // namespace lw
