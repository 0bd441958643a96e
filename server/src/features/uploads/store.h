#pragma once
// Attachment rows, the pending messages they complete, and what the sweepers clear.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "util/json_writer.h"

namespace lw::api::uploads {

struct AttachmentRow {
  std::int64_t id = 0;
  std::int64_t message_id = 0;
  std::string stored_name;
  std::string filename;
  std::string content_type;
  std::int64_t size = 0;
  std::optional<std::int64_t> expires_at;
  std::int64_t created_at = 0;
};

void insert_attachment(store::Conn& c, const AttachmentRow& a);
void clear_pending(store::Conn& c, std::int64_t message_id);
std::optional<AttachmentRow> attachment_by_name(store::Conn& c, const std::string& stored_name);
// The files of these messages, by message then in the order they were stored.
std::vector<AttachmentRow> attachments_of(store::Conn& c, const std::vector<std::int64_t>& message_ids);

// Rows of files past their lifetime are deleted; their names go to the trash (a trigger).
int delete_expired_attachments(store::Conn& c, std::int64_t now);
std::vector<std::string> trash_names(store::Conn& c, int limit);
void forget_trash(store::Conn& c, const std::string& stored_name);

struct AbandonedMessage {
  std::int64_t id = 0, channel_id = 0;
  std::optional<std::int64_t> server_id;
};
// Messages whose announced files have not come by their deadline.
std::vector<AbandonedMessage> abandoned_messages(store::Conn& c, std::int64_t now, int limit);
// Deletes it while it is still pending; false when the files came meanwhile.
bool delete_if_pending(store::Conn& c, std::int64_t message_id, std::int64_t now);

// The one shape of an attachment in messages and events.
void write_attachment(JsonWriter& w, const AttachmentRow& a);
nlohmann::json attachment_json(const AttachmentRow& a);

}  // namespace lw::api::uploads
