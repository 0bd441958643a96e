#include "gateway/tickets.h"

#include <sodium.h>

#include <array>
#include <cinttypes>
#include <cstdio>

namespace lw::gateway {

namespace {

// Kept under a hash of the ticket, so that the state (a memory dump, Redis) holds no usable one.
std::string key_of(const std::string& ticket) {
  std::array<unsigned char, crypto_generichash_BYTES> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(ticket.data()),
                     ticket.size(), nullptr, 0);
  std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), out.data(), out.size());
  return std::string("ticket:") + hex.data();
}

std::string revoked_key(std::int64_t session_id) { return "ticket-revoked:" + std::to_string(session_id); }

std::string random_ticket() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)> text{};
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text.data();
}

}  // namespace

std::string TicketBook::issue(TicketHolder holder, std::int64_t now_ms) {
  std::string ticket = random_ticket();
  char value[80];
  std::snprintf(value, sizeof value, "%" PRId64 " %" PRId64 " %" PRId64, holder.user_id, holder.session_id,
                now_ms + kLifetimeMs);
  m_state.put(key_of(ticket), value, now_ms, kLifetimeMs);
  return ticket;
}

std::optional<TicketHolder> TicketBook::redeem(const std::string& ticket, std::int64_t now_ms) {
  if (ticket.empty() || ticket.size() > 128) return std::nullopt;
  // Taken even when late: a ticket is spent by its first use.
  auto value = m_state.take(key_of(ticket), now_ms);
  if (!value) return std::nullopt;
  TicketHolder holder;
  std::int64_t expires_ms = 0;
  if (std::sscanf(value->c_str(), "%" SCNd64 " %" SCNd64 " %" SCNd64, &holder.user_id, &holder.session_id,
                  &expires_ms) != 3)
    return std::nullopt;
  if (now_ms > expires_ms) return std::nullopt;
  if (m_state.get(revoked_key(holder.session_id), now_ms)) return std::nullopt;
  // Catches sessions that ended without passing through revoke_session (expiry, for one).
  if (!session_alive(holder.session_id)) return std::nullopt;
  return holder;
}

void TicketBook::revoke_session(std::int64_t session_id, std::int64_t now_ms) {
  // No ticket outlives its lifetime, so neither does the mark.
  m_state.put(revoked_key(session_id), "1", now_ms, kLifetimeMs);
}

void TicketBook::set_session_check(std::function<bool(std::int64_t)> check) {
  std::lock_guard lock(m_mutex);
  m_session_check = std::move(check);
}

bool TicketBook::session_alive(std::int64_t session_id) const {
  std::function<bool(std::int64_t)> check;
  {
    std::lock_guard lock(m_mutex);
    check = m_session_check;
  }
  return !check || check(session_id);
}

}  // namespace lw::gateway
