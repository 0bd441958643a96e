/*
 * Holds the SQL behind attachments, pending messages and the trash of file names, and gives an
 * attachment its JSON form. Each function works on the connection it is handed, so a caller can
 * group several in one write, as the upload does with insert_attachment and clear_pending. The
 * sweep first lists what is due, then deletes it with calls that name single rows or test the
 * deadline again.
 */
#include "features/uploads/store.h"

#include "util/ids.h"
#include "util/time.h"

namespace lw::api::uploads {

using nlohmann::json;

void insert_attachment(store::Conn& c, const AttachmentRow& a) {
  c.prepare(
       "INSERT INTO attachments(id, message_id, stored_name, filename, content_type, size, expires_at, "
       "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, a.id)
      .bind(2, a.message_id)
      .bind(3, a.stored_name)
      .bind(4, a.filename)
      .bind(5, a.content_type)
      .bind(6, a.size)
      .bind(7, a.expires_at)
      .bind(8, a.created_at)
      .run();
}

void clear_pending(store::Conn& c, std::int64_t message_id) {
  c.prepare("UPDATE messages SET pending_until = NULL WHERE id = ?1").bind(1, message_id).run();
}

namespace {

// The order matters: read_attachment takes the columns by position, so a change here needs the
// same change there. As a literal it joins the query text at compile time.
#define LW_ATTACHMENT_COLUMNS \
  "id, message_id, stored_name, filename, content_type, size, expires_at, created_at"

AttachmentRow read_attachment(const store::Stmt& s) {
  // The expiry starts empty and is filled below only when column 6 is not null; an empty one means
  // the file does not expire.
  AttachmentRow a{s.int64(0), s.int64(1), s.text(2),    s.text(3),
                  s.text(4),  s.int64(5), std::nullopt, s.int64(7)};
  if (!s.is_null(6)) a.expires_at = s.int64(6);
  return a;
}

}  // namespace

std::optional<AttachmentRow> attachment_by_name(store::Conn& c, const std::string& stored_name) {
  auto s = c.prepare("SELECT " LW_ATTACHMENT_COLUMNS " FROM attachments WHERE stored_name = ?1");
  s.bind(1, stored_name);
  if (!s.step()) return std::nullopt;
  return read_attachment(s);
}

std::vector<AttachmentRow> attachments_of(store::Conn& c, const std::vector<std::int64_t>& message_ids) {
  // The ids travel as one bound value, so the statement's text does not depend on how many there
  // are.
  auto s = c.prepare("SELECT " LW_ATTACHMENT_COLUMNS " FROM attachments WHERE message_id IN " +
                     store::ids_in(c, 1) + " ORDER BY message_id, id");
  s.bind(1, id_array(message_ids));
  std::vector<AttachmentRow> out;
  while (s.step()) out.push_back(read_attachment(s));
  return out;
}

int delete_expired_attachments(store::Conn& c, std::int64_t now) {
  // Rows without an expiry are kept; one that expires exactly at `now` goes.
  c.prepare("DELETE FROM attachments WHERE expires_at IS NOT NULL AND expires_at <= ?1").bind(1, now).run();
  // Counts the rows of the statement just run, so no other may come between them.
  return c.changes();
}

// No order is set, so a name that stays in the trash may come back in any later batch.
std::vector<std::string> trash_names(store::Conn& c, int limit) {
  auto s = c.prepare("SELECT stored_name FROM upload_trash LIMIT ?1");
  s.bind(1, limit);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

// Called once the file is off the disk; forgetting the name earlier would leave a file nothing
// points to.
void forget_trash(store::Conn& c, const std::string& stored_name) {
  c.prepare("DELETE FROM upload_trash WHERE stored_name = ?1").bind(1, stored_name).run();
}

std::vector<AbandonedMessage> abandoned_messages(store::Conn& c, std::int64_t now, int limit) {
  auto s = c.prepare(
      "SELECT id, channel_id, server_id FROM messages WHERE pending_until IS NOT NULL AND pending_until < ?1 "
      "ORDER BY pending_until LIMIT ?2");
  s.bind(1, now).bind(2, limit);
  std::vector<AbandonedMessage> out;
  while (s.step()) {
    // A message without a server keeps an empty server_id, and the sweep then announces no
    // deletion for it.
    AbandonedMessage m{s.int64(0), s.int64(1), std::nullopt};
    if (!s.is_null(2)) m.server_id = s.int64(2);
    out.push_back(m);
  }
  return out;
}

// Repeats the deadline test because an upload may have cleared the mark since abandoned_messages
// listed the row; nothing then matches and the message survives.
bool delete_if_pending(store::Conn& c, std::int64_t message_id, std::int64_t now) {
  c.prepare("DELETE FROM messages WHERE id = ?1 AND pending_until IS NOT NULL AND pending_until < ?2")
      .bind(1, message_id)
      .bind(2, now)
      .run();
  return c.changes() > 0;
}

void write_attachment(JsonWriter& w, const AttachmentRow& a) {
  w.begin_object();
  w.key("id").string(id_to_string(a.id));
  w.key("url").string("/uploads/" + a.stored_name);
  w.key("filename").string(a.filename);
  w.key("content_type").string(a.content_type);
  w.key("size").number(a.size);
  w.key("expires_at");
  // The key is present either way, with null for a file that does not expire.
  a.expires_at ? w.string(iso8601(*a.expires_at)) : w.null();
  w.end_object();
}

// Parses what write_attachment wrote instead of building the object a second time, so both forms
// stay identical.
json attachment_json(const AttachmentRow& a) {
  std::string text;
  JsonWriter w(text);
  write_attachment(w, a);
  return json::parse(text);
}

}  // namespace lw::api::uploads
