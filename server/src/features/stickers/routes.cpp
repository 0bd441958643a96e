// Server stickers: listed to every member, added by those who manage emojis. The image is read
// from its first bytes only, and is stored and served like an attachment.
#include <filesystem>
#include <string>

#include "api/router.h"
#include "api/services.h"
#include "features/shared/access.h"
#include "features/shared/fields.h"
#include "features/stickers/store.h"
#include "features/uploads/files.h"
#include "features/uploads/sink.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

using nlohmann::json;
using namespace stickers;

constexpr std::uint64_t k_sticker_bytes = 512 * 1024;
constexpr int k_max_stickers = 60;
constexpr std::size_t k_max_name = 50;

json sticker_json(const StickerRow& r) {
  return {{"id", id_to_string(r.id)}, {"name", r.name}, {"url", "/uploads/" + r.stored_name}};
}

// The file under its stored name, removed again unless its row was committed.
struct PlacedFile {
  std::filesystem::path path;
  bool kept = false;
  ~PlacedFile() {
    if (kept || path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

Expected<Response> list_stickers(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  LW_TRY(rows, stored(s.db.read([&](store::Conn& c) { return stickers_of(c, a.server.id); })));
  json out = json::array();
  for (const auto& r : rows) out.push_back(sticker_json(r));
  return Response::json(200, out);
}

Expected<Response> add_sticker(const Request& req, Services& s, const Args& p) {
  auto sink = std::dynamic_pointer_cast<uploads::UploadSink>(req.sink);
  if (!sink) return internal_failure();
  // Whatever is refused below, the received file goes with the sink.
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  if (!a.has(protocol::perm::MANAGE_EMOJIS)) return ApiError(403, k_forbidden);
  auto field = sink->fields().find("name");
  std::string name = field == sink->fields().end() ? std::string() : trim(field->second);
  if (name.empty() || !within(name, k_max_name) || !utf8_length(name))
    return ApiError(400, "Nom du sticker invalide (1 à 50 caractères)");
  auto& file = sink->files().front();
  auto type = uploads::sniff(file.head, false);
  if (type.content_type != "image/png" && type.content_type != "image/gif" &&
      type.content_type != "image/webp")
    return ApiError(400, "Format non pris en charge : PNG, WEBP ou GIF");

  StickerRow row;
  row.id = next_id();
  row.server_id = a.server.id;
  row.name = std::move(name);
  row.stored_name = uploads::stored_name(type.extension);
  row.content_type = type.content_type;
  row.size = static_cast<std::int64_t>(file.size);
  row.created_by = a.caller.user_id;
  PlacedFile placed;
  placed.path = s.config.uploads_dir / row.stored_name;
  std::error_code ec;
  std::filesystem::rename(file.temp, placed.path, ec);
  if (ec) return internal_failure();
  file.taken = true;
  LW_TRY(done, stored(s.db.write_if([&](store::Conn& c) -> Expected<Ok> {
           const auto now = s.clock.now_ms();
           // The right and the count read again where they are used: two uploads may race.
           auto perms = perm::in_server(c, row.server_id, row.created_by, now);
           if (!perms) return ApiError(404, k_no_server);
           if ((perms & protocol::perm::MANAGE_EMOJIS) != protocol::perm::MANAGE_EMOJIS)
             return ApiError(403, k_forbidden);
           if (sticker_count(c, row.server_id) >= k_max_stickers)
             return ApiError(400, "Limite de 60 stickers atteinte");
           row.created_at = now;
           insert_sticker(c, row);
           return Ok{};
         })));
  placed.kept = true;
  return Response::json(201, sticker_json(row));
}

Expected<Response> list_commands(const Request&, Services& s, const Args& p) {
  LW_TRY(a, server_access(s, p.caller(), p.param("id")));
  return Response::json(200, json::array());
}

}  // namespace

void register_stickers(Router& r) {
  Route add{"POST", "/servers/{id}/stickers", add_sticker};
  add.work = Work::Heavy;  // the file is moved on disk
  // The file and room for the parts' headers and the name: a larger body stops while it is read.
  add.body_limit = k_sticker_bytes + 64 * 1024;
  add.stream = [](const Request& head, Services& s) -> std::shared_ptr<BodySink> {
    auto type = head.header("content-type");
    return std::make_shared<uploads::UploadSink>(
        s.config.uploads_dir, type ? std::optional<std::string>(*type) : std::nullopt,
        uploads::SinkLimits{.file_limit = k_sticker_bytes,
                            .file_too_large = "Sticker trop lourd (512 Ko maximum)",
                            .max_files = 1,
                            .too_many_files = "Un seul fichier par sticker",
                            .text_fields = {"name"}});
  };
  r.add(std::move(add));
  r.add({"GET", "/servers/{id}/stickers", list_stickers});
  r.add({"GET", "/servers/{id}/commands", list_commands});
}

}  // namespace lw::api
