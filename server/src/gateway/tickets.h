#pragma once
// Single-use admission tickets for "/ws": handed out over REST, redeemed once at the upgrade.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lw::gateway {

struct TicketHolder {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
};

class TicketBook {
 public:
  static constexpr std::int64_t kLifetimeMs = 30 * 1000;

  // A fresh random ticket for the holder, valid for 30 s from `now_ms`.
  std::string issue(TicketHolder holder, std::int64_t now_ms);
  // The holder when the ticket is known, unused and not expired; the ticket is spent either way.
  std::optional<TicketHolder> redeem(const std::string& ticket, std::int64_t now_ms);

  std::size_t size() const;

 private:
  void purge_locked(std::int64_t now_ms);

  struct Entry {
    TicketHolder holder;
    std::int64_t expires_ms;
  };
  mutable std::mutex m_mutex;
  // Keyed by a hash of the ticket so that a memory dump does not hold usable tickets.
  std::unordered_map<std::string, Entry> m_entries;
  std::int64_t m_next_purge_ms = 0;
};

}  // namespace lw::gateway
