#pragma once
// Answers already given, per address, for an hour: a page shared in a busy channel is fetched
// once, not once per reader.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lw::preview {

class PreviewCache {
 public:
  explicit PreviewCache(std::size_t capacity = 2000, std::int64_t ttl_ms = 60 * 60 * 1000)
      : m_capacity(capacity), m_ttl(ttl_ms) {}

  std::optional<std::string> get(const std::string& address, std::int64_t now_ms);
  void put(const std::string& address, std::string answer, std::int64_t now_ms);

 private:
  struct Entry {
    std::string answer;
    std::int64_t expires_ms;
  };
  std::size_t m_capacity;
  std::int64_t m_ttl;
  std::mutex m_mutex;
  std::map<std::string, Entry> m_entries;
};

}  // namespace lw::preview
