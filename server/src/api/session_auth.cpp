/*
 * Finds out who is calling, opens sessions and carries their tokens to the client. A bearer token
 * is tried first and the access cookie only when there is no Authorization header; either is
 * looked up by its hash. Only cookie-carried tokens go through the origin check, because browsers
 * attach cookies by themselves. Pairs replaced by a recent rotation can be kept for a short while,
 * sealed, in the shared state.
 */
#include "api/session_auth.h"

#include <sodium.h>

#include "api/json_body.h"
#include "api/origins.h"
#include "auth/tokens.h"
#include "store/sessions.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

// One key builder for put, get and erase, so the three agree on where an entry lives.
std::string grace_key(const std::string& old_hash) { return "grace:" + auth::to_hex(old_hash); }

}  // namespace

// Stores nonce, then MAC, then ciphertext, in one string. The nonce is drawn afresh for each call,
// since repeating one under the same key would break the secrecy of secretbox. m_key must hold at
// least crypto_secretbox_KEYBYTES bytes: the library reads that many whatever the string's size.
void RefreshGrace::put(const std::string& old_hash, const TokenPair& pair, std::int64_t now_ms,
                       std::int64_t ttl_ms) {
  // get() splits at the first newline, so the access token must not contain one.
  const std::string plain = pair.access_token + '\n' + pair.refresh_token;
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        reinterpret_cast<const unsigned char*>(m_key.data()));
  m_state.put(grace_key(old_hash), sealed, now_ms, ttl_ms);
}

std::optional<TokenPair> RefreshGrace::get(const std::string& old_hash, std::int64_t now_ms) {
  auto sealed = m_state.get(grace_key(old_hash), now_ms);
  // Checked before the subtraction below, which is unsigned and would wrap to a huge size on a
  // short value.
  if (!sealed || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
  std::string plain(sealed->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // An entry that was altered or sealed under another key fails here and counts as no entry.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed->size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(m_key.data())) != 0)
    return std::nullopt;
  auto nl = plain.find('\n');
  if (nl == std::string::npos) return std::nullopt;
  return TokenPair{plain.substr(0, nl), plain.substr(nl + 1)};
}

void RefreshGrace::erase(const std::string& old_hash) { m_state.erase(grace_key(old_hash)); }

bool is_allowed_origin(const Services& s, std::string_view origin) {
  return origin_is_allowed(s.config.allowed_origins, origin);
}

// A missing Host is passed on as an empty view, which leaves only the public origin able to match.
bool is_own_origin(const Services& s, const Request& req, std::string_view origin) {
  auto host = req.header("host");
  return origin_is_own(s.config.public_origin, origin, host ? *host : std::string_view());
}

bool wants_tokens_in_body(const Services& s, const Request& req) {
  auto origin = req.header("origin");
  return !origin || is_allowed_origin(s, *origin);
}

bool is_state_changing(const Request& req) {
  return req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS";
}

bool cookie_write_allowed(const Services& s, const Request& req) {
  // When Origin is present it decides alone; Sec-Fetch-Site cannot overrule a refusal.
  if (auto origin = req.header("origin"))
    return is_own_origin(s, req, *origin) || is_allowed_origin(s, *origin);
  auto site = req.header("sec-fetch-site");
  return site && *site == "same-origin";
}

namespace {
// Three outcomes: nullopt without the header, which lets the cookie be tried; an empty string for
// a header of another form, which ends in a 401 without trying the cookie; otherwise the token.
// "Bearer " with nothing after it is 7 characters long, the prefix's own size, and so gives the
// empty string.
std::optional<std::string> bearer(const Request& req) {
  auto h = req.header("authorization");
  if (!h) return std::nullopt;
  constexpr std::string_view prefix = "Bearer ";
  if (h->size() <= prefix.size() || h->substr(0, prefix.size()) != prefix) return std::string();
  return std::string(h->substr(prefix.size()));
}

// If the public origin is not https, the request's own Origin can still show that the page was
// loaded over https.
bool secure_cookies(const Services& s, const Request& req) {
  if (s.config.public_origin.rfind("https://", 0) == 0) return true;
  auto origin = req.header("origin");
  return origin && origin->substr(0, 8) == "https://";
}
}  // namespace

Expected<Caller> require_caller(const Request& req, Services& s) {
  bool via_cookie = false;
  auto token = bearer(req);
  if (!token) {
    token = req.cookie(k_access_cookie);
    via_cookie = token.has_value();
  }
  if (!token || token->empty()) return ApiError{401, "Non authentifié"};
  // Comes before the lookup, so a refused cross-site write costs no database read.
  if (via_cookie && is_state_changing(req) && !cookie_write_allowed(s, req))
    return ApiError{403, "Origine non autorisée"};

  auto hash = auth::token_hash(*token);
  auto found = s.db.read([&](store::Conn& c) { return store::session_by_access(c, hash); });
  LW_TRY(row_found, stored(std::move(found)));
  auto now = s.clock.now_ms();
  // A token is already expired at the exact millisecond of its expiry time.
  if (!row_found || row_found->access_expires_at <= now) return ApiError{401, "Session expirée"};
  const auto& row = *row_found;
  // last_seen feeds the sessions list; a minute of precision spares a write per request.
  if (now - row.last_seen > 60 * 1000) {
    // The result of the write is dropped: if it fails, last_seen stays old but the request still
    // goes through.
    auto id = row.id;
    (void)s.db.write([&](store::Conn& c) {
      store::touch_session(c, id, now);
      return 0;
    });
  }
  return Caller{row.user_id, row.id, via_cookie};
}

// The database gets only hashes, so the returned pair is the one chance to give the client its
// tokens. If the caller's transaction rolls back, the pair names no session and must not be sent.
TokenPair create_session(store::Conn& c, Services& s, const Request& req, std::int64_t user_id) {
  TokenPair t{auth::random_token(), auth::random_token()};
  auto now = s.clock.now_ms();
  auto ua = req.header("user-agent").value_or("");
  store::NewSession n{next_id(),
                      user_id,
                      auth::token_hash(t.access_token),
                      now + s.config.access_ttl_ms,
                      auth::token_hash(t.refresh_token),
                      now + s.config.refresh_ttl_ms,
                      std::string(ua.substr(0, 512)),
                      req.remote_ip,
                      now};
  store::insert_session(c, n);
  // Sweep dead sessions now and then, riding on a write that is happening anyway.
  auto last = s.last_cleanup_ms.load();
  // When several threads see that the hour has passed, the exchange lets just one of them sweep.
  if (now - last > 3600 * 1000 && s.last_cleanup_ms.compare_exchange_strong(last, now))
    store::delete_expired_sessions(c, now, now - s.config.refresh_ttl_ms);
  return t;
}

// Tickets are revoked before the sockets close, so a client that is cut off cannot come straight
// back with a ticket it still holds.
void session_ended(Services& s, std::int64_t session_id) {
  s.tickets.revoke_session(session_id, s.clock.now_ms());
  if (s.hub) s.hub->end_session(session_id);
}

void set_session_cookies(const Services& s, const Request& req, Response& r, const TokenPair& tokens) {
  std::string attrs = "; HttpOnly; SameSite=Lax";
  if (secure_cookies(s, req)) attrs += "; Secure";
  r.set_header("Set-Cookie", std::string(k_access_cookie) + "=" + tokens.access_token +
                                 "; Path=/api; Max-Age=" + std::to_string(s.config.access_ttl_ms / 1000) +
                                 attrs);
  // The refresh token only travels to the endpoints that use it.
  r.set_header("Set-Cookie",
               std::string(k_refresh_cookie) + "=" + tokens.refresh_token +
                   "; Path=/api/auth; Max-Age=" + std::to_string(s.config.refresh_ttl_ms / 1000) + attrs);
}

// Browsers replace a cookie only when name and path match, so these paths must stay equal to those
// in set_session_cookies.
void clear_session_cookies(const Services& s, const Request& req, Response& r) {
  std::string attrs = "; Max-Age=0; HttpOnly; SameSite=Lax";
  if (secure_cookies(s, req)) attrs += "; Secure";
  r.set_header("Set-Cookie", std::string(k_access_cookie) + "=; Path=/api" + attrs);
  r.set_header("Set-Cookie", std::string(k_refresh_cookie) + "=; Path=/api/auth" + attrs);
}

// The cookies are set in both cases; the body copy is an addition for clients that ask for it.
Response sign_in_answer(const Services& s, const Request& req, int status, nlohmann::json body,
                        const TokenPair& tokens) {
  if (wants_tokens_in_body(s, req)) {
    body["access_token"] = tokens.access_token;
    body["refresh_token"] = tokens.refresh_token;
  }
  auto r = Response::json(status, body);
  set_session_cookies(s, req, r, tokens);
  return r;
}

}  // namespace lw::api
