/*
 * Posts scheduled messages that have come due. dispatch_due passes due rows to send_rows, which
 * takes, checks and posts each one in its own transaction, then publishes the event once that has
 * ended. A row whose author can no longer post is used up and counted as dropped.
 */
#include "features/scheduled/dispatch.h"

#include <optional>

#include "features/activity/record.h"
#include "features/messages/events.h"
#include "features/messages/mentions.h"
#include "features/messages/posting.h"
#include "features/messages/store.h"
#include "features/scheduled/store.h"
#include "features/shared/drain.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::scheduled {

namespace {

constexpr int k_batch = 100;

struct Sent {
  std::int64_t server_id = 0, channel_id = 0;
  nlohmann::json record;
};

}  // namespace

Dispatched send_rows(Services& s, const std::vector<ScheduledRow>& rows) {
  Dispatched out;
  for (const auto& row : rows) {
    // Taking the row and posting are one transaction: whichever pass takes it posts it, once.
    auto sent = s.db.write([&](store::Conn& c) -> std::optional<std::optional<Sent>> {
      // The two optionals keep three outcomes apart: outer empty when the row was already taken,
      // inner empty when the author may not post, and a Sent when the message is stored.
      if (!take(c, row.id)) return std::nullopt;
      const auto at = s.clock.now_ms();
      // Rights are judged at sending time, not when the message was scheduled.
      auto me = poster_in(c, row.server_id, row.author_id, row.channel_id, at);
      if (!me) return std::optional<Sent>();
      store::MessageRow m;
      m.id = next_id();
      m.channel_id = row.channel_id;
      m.server_id = row.server_id;
      m.author_id = row.author_id;
      m.content = row.content;
      m.created_at = at;
      m.mention_everyone = mentions_everyone(row.content) && me->has(protocol::perm::MENTION_EVERYONE);
      store::insert_message(c, m);
      store::index_mentions(c, m);
      activity::record_message(c, m);
      return std::optional<Sent>(Sent{row.server_id, row.channel_id, message_json(c, m, m.author_id)});
    });
    // A failed write or a row taken elsewhere counts as neither sent nor dropped.
    if (!sent || !*sent) continue;
    if (!**sent) {
      ++out.dropped;
      continue;
    }
    auto& done = ***sent;
    message_events::created(s, done.server_id, done.channel_id, std::move(done.record), false);
    ++out.sent;
  }
  return out;
}

Dispatched dispatch_due(Services& s, std::int64_t now) {
  return drain_due<Dispatched>(
      s, now, k_batch, [](store::Conn& c, std::int64_t at, int n) { return due(c, at, n); }, send_rows);
}

}  // namespace lw::api::scheduled
