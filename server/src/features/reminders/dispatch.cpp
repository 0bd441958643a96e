/*
 * Sends due reminders by claiming each row, rereading its message as the user sees it now, and
 * publishing the result to that user. The batch read beforehand may be stale, so the claim alone
 * decides who sends.
 */
#include "features/reminders/dispatch.h"

#include <optional>
#include <string>

#include "features/shared/drain.h"
#include "features/shared/message_access.h"
#include "features/shared/publish.h"
#include "protocol/protocol.h"

namespace lw::api::reminders {

namespace {

constexpr int k_batch = 100;
constexpr std::size_t k_excerpt = 200;

}  // namespace

// Cuts before the character after the last one kept, never inside a sequence: "héllo" cut to 2
// gives "hé", which is 3 bytes. Shorter text comes back whole.
std::string cut_to(const std::string& text, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max) return text.substr(0, i);
  }
  return text;
}

Dispatched send_rows(Services& s, const std::vector<ReminderRow>& rows) {
  Dispatched out;
  for (const auto& row : rows) {
    // Taken and read in one transaction: whichever pass takes it sends it, once.
    auto taken = s.db.write([&](store::Conn& c) -> std::optional<std::optional<nlohmann::json>> {
      // An empty outer optional means another pass has the row; an empty inner one means it was
      // taken but the message is unreadable.
      if (!take(c, row.id)) return std::nullopt;
      auto readable = readable_message_in(c, Caller{row.user_id, 0, false}, row.message_id, s.clock.now_ms());
      if (!readable) return std::optional<nlohmann::json>();
      nlohmann::json data = nlohmann::json::object();
      if (const auto& text = readable->m.content; text && !text->empty())
        data["content"] = cut_to(*text, k_excerpt);
      return std::optional<nlohmann::json>(std::move(data));
    });
    // A failed write or a row already taken counts as neither sent nor dropped.
    if (!taken || !*taken) continue;
    if (!**taken) {
      ++out.dropped;
      continue;
    }
    // Published after the write has returned, so a failed write announces nothing.
    publish(s, {gateway::Audience::Kind::User, row.user_id}, protocol::type::REMINDER, std::move(***taken));
    ++out.sent;
  }
  return out;
}

Dispatched dispatch_due(Services& s, std::int64_t now) {
  return drain_due<Dispatched>(
      s, now, k_batch, [](store::Conn& c, std::int64_t at, int n) { return due(c, at, n); }, send_rows);
}

}  // namespace lw::api::reminders
