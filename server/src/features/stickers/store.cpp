/*
 * Reads and writes sticker rows on the connection the caller supplies, so several calls can share
 * one transaction. Counting and inserting are separate steps: a limit holds only if both run in
 * the same write, as add_sticker does.
 */
#include "features/stickers/store.h"

namespace lw::api::stickers {

namespace {

// This order is shared by the indices in read_sticker, the eight binds in insert_sticker and the
// fields of StickerRow; a new column has to be added to all of them.
#define LW_STICKER_COLUMNS "id, server_id, name, stored_name, content_type, size, created_by, created_at"

StickerRow read_sticker(const store::Stmt& s) {
  return {s.int64(0), s.int64(1), s.text(2), s.text(3), s.text(4), s.int64(5), s.int64(6), s.int64(7)};
}

}  // namespace

void insert_sticker(store::Conn& c, const StickerRow& r) {
  auto s = c.prepare("INSERT INTO stickers (" LW_STICKER_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  s.bind(1, r.id)
      .bind(2, r.server_id)
      .bind(3, r.name)
      .bind(4, r.stored_name)
      .bind(5, r.content_type)
      .bind(6, r.size)
      .bind(7, r.created_by)
      .bind(8, r.created_at);
  s.run();
}

int sticker_count(store::Conn& c, std::int64_t server_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM stickers WHERE server_id = ?1");
  s.bind(1, server_id);
  // COUNT(*) yields one row even for a server without stickers, so the result of step() needs no
  // test.
  s.step();
  return static_cast<int>(s.int64(0));
}

std::vector<StickerRow> stickers_of(store::Conn& c, std::int64_t server_id) {
  // The id settles ties between equal creation times, which keeps the order stable from one call
  // to the next.
  auto s =
      c.prepare("SELECT " LW_STICKER_COLUMNS " FROM stickers WHERE server_id = ?1 ORDER BY created_at, id");
  s.bind(1, server_id);
  std::vector<StickerRow> out;
  while (s.step()) out.push_back(read_sticker(s));
  return out;
}

std::optional<StickerRow> sticker_by_name(store::Conn& c, const std::string& stored_name) {
  auto s = c.prepare("SELECT " LW_STICKER_COLUMNS " FROM stickers WHERE stored_name = ?1");
  s.bind(1, stored_name);
  if (!s.step()) return std::nullopt;
  return read_sticker(s);
}

}  // namespace lw::api::stickers
