#include "gateway/tickets.h"

#include <sodium.h>

#include <array>

namespace lw::gateway {

namespace {

std::string hash_of(const std::string& ticket) {
  std::array<unsigned char, crypto_generichash_BYTES> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(ticket.data()),
                     ticket.size(), nullptr, 0);
  return {reinterpret_cast<const char*>(out.data()), out.size()};
}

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
  std::lock_guard lock(m_mutex);
  purge_locked(now_ms);
  m_entries[hash_of(ticket)] = Entry{holder, now_ms + kLifetimeMs};
  return ticket;
}

std::optional<TicketHolder> TicketBook::redeem(const std::string& ticket, std::int64_t now_ms) {
  if (ticket.empty() || ticket.size() > 128) return std::nullopt;
  Entry entry;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(hash_of(ticket));
    if (it == m_entries.end()) return std::nullopt;
    entry = it->second;
    m_entries.erase(it);
  }
  if (now_ms > entry.expires_ms) return std::nullopt;
  // Catches sessions that ended without passing through revoke_session (expiry, for one).
  if (!session_alive(entry.holder.session_id)) return std::nullopt;
  return entry.holder;
}

void TicketBook::revoke_session(std::int64_t session_id) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_entries.begin(); it != m_entries.end();)
    it = it->second.holder.session_id == session_id ? m_entries.erase(it) : std::next(it);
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

std::size_t TicketBook::size() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

void TicketBook::purge_locked(std::int64_t now_ms) {
  if (now_ms < m_next_purge_ms) return;
  m_next_purge_ms = now_ms + kLifetimeMs;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (now_ms > it->second.expires_ms)
      it = m_entries.erase(it);
    else
      ++it;
  }
}

}  // namespace lw::gateway
