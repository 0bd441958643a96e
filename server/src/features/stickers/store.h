#pragma once
// A server's stickers: small images stored like attachments and served from "/uploads/".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace lw::api::stickers {

struct StickerRow {
  std::int64_t id = 0;
  std::int64_t server_id = 0;
  std::string name;
  std::string stored_name;
  std::string content_type;
  std::int64_t size = 0;
  std::int64_t created_by = 0;
  std::int64_t created_at = 0;
};

void insert_sticker(store::Conn& c, const StickerRow& r);
int sticker_count(store::Conn& c, std::int64_t server_id);
// The oldest first.
std::vector<StickerRow> stickers_of(store::Conn& c, std::int64_t server_id);
std::optional<StickerRow> sticker_by_name(store::Conn& c, const std::string& stored_name);

}  // namespace lw::api::stickers
