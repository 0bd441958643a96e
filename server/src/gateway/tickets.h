#pragma once
// Single-use admission tickets for "/ws": handed out over REST, redeemed once at the upgrade.
#include <cstdint>
#include <functional>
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
  // The holder when the ticket is known, unused, not expired and its session still alive; the
  // ticket is spent either way.
  std::optional<TicketHolder> redeem(const std::string& ticket, std::int64_t now_ms);
  // Drops the unredeemed tickets of a session that has just ended.
  void revoke_session(std::int64_t session_id);

  // How to tell that a session still exists (signed out, revoked or expired ones do not).
  // Without one, every session counts as alive.
  void set_session_check(std::function<bool(std::int64_t session_id)> check);
  bool session_alive(std::int64_t session_id) const;

  std::size_t size() const;

 private:
  void purge_locked(std::int64_t now_ms);

  struct Entry {
    TicketHolder holder;
    std::int64_t expires_ms = 0;
  };
  mutable std::mutex m_mutex;
  std::function<bool(std::int64_t)> m_session_check;
  // Keyed by a hash of the ticket so that a memory dump does not hold usable tickets.
  std::unordered_map<std::string, Entry> m_entries;
  std::int64_t m_next_purge_ms = 0;
};

}  // namespace lw::gateway
