#include "features/uploads/sweep.h"

#include <filesystem>
#include <string>
#include <vector>

#include "features/shared/publish.h"
#include "features/uploads/files.h"
#include "features/uploads/store.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::api::uploads {

namespace {
constexpr int k_batch = 500;
}  // namespace

Swept sweep(Services& s, std::int64_t now) {
  Swept out;
  // A message announced with files that never came: it would count as unread and never show.
  auto abandoned = s.db.read([&](store::Conn& c) { return abandoned_messages(c, now, k_batch); });
  if (abandoned) {
    for (const auto& m : *abandoned) {
      auto gone = s.db.write([&](store::Conn& c) { return delete_if_pending(c, m.id, now); });
      if (!gone || !*gone) continue;
      ++out.abandoned;
      if (m.server_id)
        publish_channel(s, *m.server_id, m.channel_id, protocol::type::MESSAGE_DELETE,
                        {{"channel_id", id_to_string(m.channel_id)}, {"message_id", id_to_string(m.id)}});
    }
  }
  if (auto n = s.db.write([&](store::Conn& c) { return delete_expired_attachments(c, now); }))
    out.expired = *n;

  // The trash holds the names of every deleted attachment row (expired above, or gone with its
  // message, channel or server): the files go first, then their names.
  auto names = s.db.read([&](store::Conn& c) { return trash_names(c, k_batch); });
  if (!names) return out;
  std::vector<std::string> done;
  for (const auto& name : *names) {
    std::error_code ec;
    if (is_stored_name(name) && !s.config.uploads_dir.empty()) {
      std::filesystem::remove(s.config.uploads_dir / name, ec);
      if (ec) continue;  // kept in the trash for the next sweep
    }
    done.push_back(name);
    ++out.removed;
  }
  (void)s.db.write([&](store::Conn& c) {
    for (const auto& name : done) forget_trash(c, name);
    return true;
  });
  return out;
}

}  // namespace lw::api::uploads
