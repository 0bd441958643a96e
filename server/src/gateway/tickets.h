#pragma once
// Single-use admission tickets for "/ws": handed out over REST, redeemed once at the upgrade, by
// whichever server of the cluster the upgrade reaches.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/cluster_state.h"

namespace lw::gateway {

struct TicketHolder {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
};

class TicketBook {
 public:
  static constexpr std::int64_t kLifetimeMs = 30 * 1000;

  explicit TicketBook(ClusterState& state) : m_state(state) {}
  // With a state of its own, for one server.
  TicketBook() : m_own(std::make_unique<LocalClusterState>()), m_state(*m_own) {}

  // A fresh random ticket for the holder, valid for 30 s from `now_ms`.
  std::string issue(TicketHolder holder, std::int64_t now_ms);
  // The holder when the ticket is known, unused, not expired and its session still alive; the
  // ticket is spent either way.
  std::optional<TicketHolder> redeem(const std::string& ticket, std::int64_t now_ms);
  // Refuses the unredeemed tickets of a session that has just ended.
  void revoke_session(std::int64_t session_id, std::int64_t now_ms);

  // How to tell that a session still exists (signed out, revoked or expired ones do not).
  // Without one, every session counts as alive.
  void set_session_check(std::function<bool(std::int64_t session_id)> check);
  bool session_alive(std::int64_t session_id) const;

 private:
  std::unique_ptr<LocalClusterState> m_own;
  ClusterState& m_state;
  mutable std::mutex m_mutex;
  std::function<bool(std::int64_t)> m_session_check;
};

}  // namespace lw::gateway
