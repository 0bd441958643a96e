#pragma once
// Channel messages: their rows, the pages readers see, and the writes of the message routes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace lw::store {

struct MessageRow {
  std::int64_t id = 0;
  std::int64_t channel_id = 0;
  std::optional<std::int64_t> server_id;
  std::int64_t author_id = 0;
  std::optional<std::string> content;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> edited_at, expires_at;
  bool pinned = false;
  std::optional<std::int64_t> reply_to, forward_from_id;
  std::optional<std::string> forward_from_username;
  std::optional<std::int64_t> poll_id;
  std::optional<std::string> type;
  bool mention_everyone = false;
  // Set while the files announced with the message have not come.
  std::optional<std::int64_t> pending_until;
};

// The message when it belongs to that channel, pending or expired ones included.
std::optional<MessageRow> message_in_channel(Conn& c, std::int64_t id, std::int64_t channel_id);
// The message wherever it lives, pending or expired ones included.
std::optional<MessageRow> message_by_id(Conn& c, std::int64_t id);

// Pages of what readers see: neither pending nor expired at `now`, ascending by id.
std::vector<MessageRow> latest_messages(Conn& c, std::int64_t channel_id, int limit, std::int64_t now);
std::vector<MessageRow> messages_before(Conn& c, std::int64_t channel_id, std::int64_t before_id, int limit,
                                        std::int64_t now);
// Up to `limit` messages with `id` among them, as centred on it as the history allows.
std::vector<MessageRow> messages_around(Conn& c, std::int64_t channel_id, std::int64_t id, int limit,
                                        std::int64_t now);
// Pinned and visible, the most recently posted first.
std::vector<MessageRow> pinned_messages(Conn& c, std::int64_t channel_id, std::int64_t now);

void insert_message(Conn& c, const MessageRow& m);
void update_message_content(Conn& c, std::int64_t id, const std::string& content, std::int64_t edited_at);
void delete_message(Conn& c, std::int64_t id);
void set_message_pinned(Conn& c, std::int64_t id, bool pinned);

// An earlier version of an edited message and when it was written.
struct MessageEdit {
  std::optional<std::string> content;
  std::int64_t edited_at = 0;
};
void insert_message_edit(Conn& c, std::int64_t message_id, const MessageEdit& e);
// Oldest first.
std::vector<MessageEdit> message_edits(Conn& c, std::int64_t message_id);

// When the member last posted in the channel, if ever.
std::optional<std::int64_t> last_slowmode_post(Conn& c, std::int64_t channel_id, std::int64_t user_id);
void record_slowmode_post(Conn& c, std::int64_t channel_id, std::int64_t user_id, std::int64_t at);

struct ExpiredMessage {
  std::int64_t id = 0, channel_id = 0;
  std::optional<std::int64_t> server_id;
};
// Ephemeral messages whose time has come, oldest expiry first.
std::vector<ExpiredMessage> expired_messages(Conn& c, std::int64_t now, int limit);

// Messages of others after the reader's marker (a message id; 0 when the channel was never read),
// counted up to `cap`.
int unread_count(Conn& c, std::int64_t channel_id, std::int64_t user_id, std::int64_t now, int cap);

}  // namespace lw::store

namespace lw::api {

// The one shape of a message as clients receive it, as `viewer_id` sees it (their own reactions).
// A page is built with messages_text (features/messages/json.h), in a few queries.
nlohmann::json message_json(store::Conn& c, const store::MessageRow& m, std::int64_t viewer_id);

}  // namespace lw::api
