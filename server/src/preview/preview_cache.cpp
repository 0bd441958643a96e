/*
 * Keeps answers by address until their time is up, under one mutex, on the clock the caller passes
 * in as now_ms; expired entries go when they are asked for or when room is needed.
 */
#include "preview/preview_cache.h"

#include <algorithm>

namespace lw::preview {

std::optional<std::string> PreviewCache::get(const std::string& address, std::int64_t now_ms) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(address);
  if (it == m_entries.end()) return std::nullopt;
  if (it->second.expires_ms <= now_ms) {
    m_entries.erase(it);
    return std::nullopt;
  }
  return it->second.answer;
}

void PreviewCache::put(const std::string& address, std::string answer, std::int64_t now_ms) {
  std::lock_guard lock(m_mutex);
  // Replacing an address already held adds no entry, so nothing is dropped for it, even at full
  // capacity.
  if (m_entries.size() >= m_capacity && !m_entries.count(address)) {
    std::erase_if(m_entries, [&](const auto& e) { return e.second.expires_ms <= now_ms; });
    // Still full: drop the entry closest to expiry, which is also the oldest.
    if (m_entries.size() >= m_capacity) {
      auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
        return a.second.expires_ms < b.second.expires_ms;
      });
      m_entries.erase(oldest);
    }
  }
  m_entries[address] = {std::move(answer), now_ms + m_ttl};
}

}  // namespace lw::preview
