/*
 * Holds the checks a post must pass before it is inserted. poster_in reads the user's rights and
 * the channel and returns them as a Poster, which slowmode_allows then needs. Slow mode belongs
 * last among the checks because passing it also records the post. message_content and
 * mentions_everyone work on the request's text alone and need no database.
 */
#include "features/messages/posting.h"

#include "api/json_body.h"
#include "features/messages/store.h"
#include "features/shared/access.h"
#include "protocol/protocol.h"
#include "util/text.h"

namespace lw::api {

namespace flags = lw::protocol::perm;

Expected<Poster> poster_in(store::Conn& c, std::int64_t server_id, std::int64_t user_id,
                           std::int64_t channel_id, std::int64_t now) {
  auto who = perm::read_standing(c, server_id, user_id, now);
  if (!who) return ApiError(404, k_no_server);
  auto ch = store::channel_by_id(c, channel_id);
  if (!ch || ch->server_id != server_id) return ApiError(404, k_no_channel);
  auto perms = perm::in_channel(c, *who, channel_id);
  // A hidden channel gives the same answer as a missing one, so the reply does not reveal that it
  // exists.
  if (!(perms & flags::VIEW_CHANNEL)) return ApiError(404, k_no_channel);
  if (ch->type != "text" && ch->type != "announcement")
    return ApiError(400, "Ce canal n'accepte pas de messages");
  if (ch->archived) return ApiError(403, "Ce canal est archivé");
  if (auto server = store::server_by_id(c, server_id); server && server->verification_enabled) {
    auto member = store::member(c, server_id, user_id);
    if (!member || !member->verified_at)
      return ApiError(403, "Vous devez accepter les règles du serveur avant d'écrire");
  }
  if (who->member.timed_out) return ApiError(403, "Vous êtes en sourdine dans ce serveur");
  if (!perm::may_post(ch->type, perms)) return ApiError(403, k_forbidden);
  return Poster{std::move(*who), std::move(*ch), perms};
}

Expected<Ok> slowmode_allows(store::Conn& c, const Poster& me, std::int64_t user_id, std::int64_t now) {
  // Exempt posts return before anything is recorded.
  if (me.ch.slowmode_delay <= 0 || me.has(flags::MANAGE_MESSAGES) || me.has(flags::MANAGE_CHANNELS))
    return Ok{};
  const std::int64_t delay_ms = std::int64_t{me.ch.slowmode_delay} * 1000;
  auto last = store::last_slowmode_post(c, me.ch.id, user_id);
  if (last && now - *last < delay_ms) {
    // Rounded up to whole seconds, so that waiting as told is enough: with a 5 s delay and a last
    // post 1,200 ms ago, 3,800 ms remain and the answer says 4.
    auto wait = static_cast<int>((delay_ms - (now - *last) + 999) / 1000);
    return ApiError(429, "Mode lent : attendez " + std::to_string(wait) + "s avant d'envoyer", wait);
  }
  // Recorded before the message exists, so both must share one transaction; otherwise a failed
  // insert would still cost the member the delay.
  store::record_slowmode_post(c, me.ch.id, user_id, now);
  return Ok{};
}

Expected<std::optional<std::string>> message_content(const nlohmann::json& body) {
  LW_TRY(raw, optional_string(body, "content"));
  if (!raw) return std::optional<std::string>();
  auto text = trim(*raw);
  auto length = utf8_length(text);
  if (!length) return ApiError(400, "Champ invalide : content");
  // Measured after trimming, so surrounding blanks do not count. The "4000" in the reply is plain
  // text and must follow k_max_message_length.
  if (*length > k_max_message_length)
    return ApiError(400, "Message trop long : " + std::to_string(*length) + "/4000 caractères");
  if (text.empty()) return std::optional<std::string>();
  return std::optional(std::move(text));
}

bool mentions_everyone(const std::string& text) {
  return text.find("@everyone") != std::string::npos || text.find("@here") != std::string::npos;
}

}  // namespace lw::api
