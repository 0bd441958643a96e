#pragma once
#include <atomic>
#include <cstdint>
#include <string>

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

// "2026-12-15T11:22:33.123Z"
std::string iso8601(std::int64_t unix_ms);

}  // namespace lw
