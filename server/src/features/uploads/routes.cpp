// Message attachments: the upload that completes a pending message, the files' downloads, and
// the sweeping of files past their lifetime and of messages whose files never came.
#include <filesystem>
#include <vector>

#include "api/router.h"
#include "api/services.h"
#include "features/messages/store.h"
#include "features/shared/access.h"
#include "features/shared/publish.h"
#include "features/stickers/store.h"
#include "features/uploads/files.h"
#include "features/uploads/sink.h"
#include "features/uploads/store.h"
#include "features/uploads/sweep.h"
#include "protocol/protocol.h"
#include "store/database.h"
#include "util/ids.h"

namespace lw::api {

namespace {

using nlohmann::json;
using namespace uploads;

// Both texts serve several refusals: this one answers a message id that does not parse as well as
// a message that is not in the channel.
constexpr const char* k_no_message = "Message introuvable";
constexpr const char* k_no_file = "Fichier introuvable";

// Files already under their stored names, removed unless the rows naming them were committed.
struct Placed {
  // Final paths, each added right after its rename succeeded. The destructor deletes them on any
  // early return, ignoring errors, so a file that is already gone does no harm.
  std::vector<std::filesystem::path> paths;
  bool kept = false;
  ~Placed() {
    if (kept) return;
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove(p, ec);
  }
};

// The order of the tests decides the answer: a missing message is a 404, someone else's message a
// 403, and one of the caller's own that no longer waits for files another 403. It runs before any
// file is moved, to refuse early, and again inside the write, where its answer is the binding one.
Expected<Ok> may_upload(const std::optional<store::MessageRow>& target, std::int64_t caller) {
  if (!target) return ApiError(404, k_no_message);
  if (target->author_id != caller)
    return ApiError(403, "Seul l'auteur du message peut y joindre des fichiers");
  if (!target->pending_until) return ApiError(403, "Ce message n'attend plus de fichiers");
  return Ok{};
}

Expected<Response> upload(const Request& req, Services& s, const Args& p) {
  // The route's stream factory makes an UploadSink; the cast yields null for any other kind of
  // sink or none, and the request then ends as an internal failure.
  auto sink = std::dynamic_pointer_cast<UploadSink>(req.sink);
  if (!sink) return internal_failure();
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(channel, server_channel(s, a, p.param("channelId")));
  auto message_id = parse_id(p.param("messageId"));
  if (!message_id) return ApiError(404, k_no_message);
  LW_TRY(target, stored(s.db.read(
                     [&](store::Conn& c) { return store::message_in_channel(c, *message_id, channel.id); })));
  LW_TRY(allowed, may_upload(target, a.caller.user_id));

  // One clock reading serves the whole upload, so files sent with the same lifetime expire
  // together: 24 hours gives now + 24 * 3600 * 1000, which is now + 86,400,000 ms.
  auto now = s.clock.now_ms();
  std::vector<AttachmentRow> rows;
  // Declared before the loop so that a return halfway deletes what was already moved. Files not
  // yet moved still belong to the sink, whose destructor deletes them.
  Placed placed;
  for (auto& f : sink->files()) {
    auto type = narrowed_to_audio(sniff(f.head, f.text.is_text()), f.declared_type);
    AttachmentRow row;
    row.id = next_id();
    row.message_id = *message_id;
    row.stored_name = stored_name(type.extension);
    row.filename = f.filename;
    row.content_type = type.content_type;
    row.size = static_cast<std::int64_t>(f.size);
    if (f.ttl_hours) row.expires_at = now + std::int64_t{*f.ttl_hours} * 3600 * 1000;
    row.created_at = now;
    auto path = s.config.uploads_dir / row.stored_name;
    std::error_code ec;
    // The file moves before its row is written, so a committed row names a file that is already in
    // place.
    std::filesystem::rename(f.temp, path, ec);
    if (ec) return internal_failure();
    // Hands the duty of removal from the sink to `placed`, which records the new path on the next
    // line.
    f.taken = true;
    placed.paths.push_back(path);
    rows.push_back(std::move(row));
  }
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           // Read again inside the write: two uploads for one message, or the sweeper, may have raced.
           LW_TRY(still, may_upload(store::message_in_channel(c, *message_id, channel.id), a.caller.user_id));
           for (const auto& row : rows) insert_attachment(c, row);
           // Once the mark is cleared, a second upload for this message fails in may_upload, and
           // delete_if_pending no longer matches the row.
           clear_pending(c, *message_id);
           return Ok{};
         })));
  // Reached only when the write succeeded. From here the rows name the files, so nothing later in
  // this function may delete them.
  placed.kept = true;
  json list = json::array();
  for (const auto& row : rows) list.push_back(attachment_json(row));
  publish_channel(s, a.server.id, channel.id, protocol::type::MESSAGE_ATTACHMENT_ADDED,
                  {{"channel_id", id_to_string(channel.id)},
                   {"message_id", id_to_string(*message_id)},
                   {"attachments", list}});
  return Response::json(200, {{"attachments", list}});
}

// No session: the 128-bit name is the secret. Never a page of this origin: no sniffing, a
// sandbox, and a download for anything but images, audio and video.
Expected<Response> download(const Request& req, Services& s, const Args& p) {
  const auto& name = p.param("name");
  // The name's form is checked before it is used in a lookup or joined to the folder path.
  if (!is_stored_name(name) || s.config.uploads_dir.empty()) return ApiError(404, k_no_file);
  LW_TRY(row, stored(s.db.read([&](store::Conn& c) -> std::optional<AttachmentRow> {
           if (auto a = attachment_by_name(c, name)) return a;
           // Stickers are stored the same way; they have no expiry.
           auto sticker = stickers::sticker_by_name(c, name);
           if (!sticker) return std::nullopt;
           // The sticker is dressed as an attachment so the code below handles both. Its
           // expires_at stays empty, so the expiry test never applies to it.
           AttachmentRow r;
           r.stored_name = sticker->stored_name;
           r.filename = sticker->name;
           r.content_type = sticker->content_type;
           r.size = sticker->size;
           return r;
         })));
  // The limit is inclusive, as in delete_expired_attachments: a file is refused from the very
  // millisecond it expires, even if no sweep has run yet.
  if (!row || (row->expires_at && *row->expires_at <= s.clock.now_ms())) return ApiError(404, k_no_file);
  auto path = s.config.uploads_dir / name;
  std::error_code ec;
  // The size comes from the disk and not from the row, so a row whose file is gone ends in a 404
  // here.
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return ApiError(404, k_no_file);
  Response r;
  r.set_header("Content-Type",
               row->content_type == "text/plain" ? "text/plain; charset=utf-8" : row->content_type);
  r.set_header("X-Content-Type-Options", "nosniff");
  r.set_header("Content-Security-Policy", "sandbox");
  r.set_header("Content-Disposition", disposition(row->content_type, row->filename));
  r.set_header("Cache-Control", "private, max-age=3600");
  // A HEAD answer carries no body, so its length is stated by hand; a GET hands over the path
  // instead.
  if (req.method == "HEAD")
    r.set_header("Content-Length", std::to_string(size));
  else
    r.file = path;
  return r;
}

}  // namespace

void register_uploads(Router& r) {
  Route up{"POST", "/servers/{id}/channels/{channelId}/messages/{messageId}/attachments", upload};
  // Moving the files and writing their rows blocks on the disk: off the network threads.
  up.work = Work::Heavy;
  up.body_limit = k_body_limit;
  // Called with the request's head to make the sink for its body. A missing content type is passed
  // on as an empty optional, which the sink's constructor turns into a 400.
  up.stream = [](const Request& head, Services& s) -> std::shared_ptr<BodySink> {
    auto type = head.header("content-type");
    return std::make_shared<UploadSink>(s.config.uploads_dir,
                                        type ? std::optional<std::string>(*type) : std::nullopt);
  };
  r.add(std::move(up));
  // Both methods share one handler, which tells them apart by req.method. The path must stay in
  // step with the url that write_attachment gives to clients.
  for (const char* method : {"GET", "HEAD"}) {
    Route get{method, "/uploads/{name}", download, Session::Optional};
    get.mount = Mount::Root;
    r.add(std::move(get));
  }
  // The counts that sweep returns are dropped here.
  r.add_task([](Services& s, std::int64_t now) { sweep(s, now); });
}

}  // namespace lw::api
