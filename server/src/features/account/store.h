#pragma once
// The presence a user chose and their custom status line.
#include <cstdint>
#include <optional>
#include <string>

namespace lw::store {

class Conn;

void set_user_status(Conn& c, std::int64_t user_id, const std::string& status);
void set_custom_status(Conn& c, std::int64_t user_id, const std::optional<std::string>& text,
                       const std::optional<std::string>& emoji);

void set_focus_mode(Conn& c, std::int64_t user_id, bool on);

}  // namespace lw::store
