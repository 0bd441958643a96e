// Registration, sign-in, e-mail verification, token refresh, sign-out, the second factor, and
// admission to the gateway.
#include <cstdio>

#include "api/json_body.h"
#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "auth/password.h"
#include "auth/tokens.h"
#include "auth/totp.h"
#include "features/account/json.h"
#include "store/sessions.h"
#include "store/users.h"
#include "util/ids.h"
#include "util/text.h"

namespace lw::api {

namespace {

constexpr int k_recovery_code_count = 10;
// The resend route also subtracts this span from a code's expiry to learn when the code was
// stored, so every code must be stored with the same lifetime.
constexpr std::int64_t k_email_code_ttl_ms = 15 * 60 * 1000;
constexpr int k_email_code_tries = 5;

ApiError too_many(int seconds) {
  return ApiError(429, "Trop de tentatives. Réessayez dans " + std::to_string(seconds) + " s.", seconds);
}

std::string ip_key(const Request& req) { return "ip:" + req.remote_ip; }

// Checks and counts one attempt from the caller's address.
Expected<Ok> take_ip_attempt(Services& s, const Request& req) {
  auto key = ip_key(req);
  // A refused attempt returns before it is recorded, so retrying during the wait adds nothing to
  // the count.
  if (int wait = s.ip_limiter.retry_after(key)) return too_many(wait);
  s.ip_limiter.record(key);
  return Ok{};
}

bool plausible_email(const std::string& e) {
  auto at = e.find('@');
  if (e.size() > 254 || at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos)
    return false;
  // Starting two past the @ demands at least one character of domain before the dot: in a@.c the
  // search begins at the c and finds nothing.
  auto dot = e.find('.', at + 2);
  if (dot == std::string::npos || dot + 1 >= e.size()) return false;
  // Read as unsigned so that the bytes of non-ASCII letters are not negative, which would make
  // them compare as below a space and be refused.
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

std::string four_digit_code() {
  char buf[8];
  // Padding keeps 42 as 0042, so all codes have four digits and the text that is hashed is the
  // text the user receives.
  std::snprintf(buf, sizeof buf, "%04u", auth::random_below(10000));
  return buf;
}

// The message states the lifetime in words, so it has to change together with k_email_code_ttl_ms.
Status mail_code(Services& s, const std::string& email, const std::string& code) {
  return s.mailer.send(email, "Ton code de vérification Lumenwick",
                       "Ton code de vérification : " + code + "\nIl est valable 15 minutes.\n");
}

// Verifies against a fixed hash when the account does not exist, so the answer time does
// not tell which addresses have accounts.
bool verify_or_waste(Services& s, const std::optional<store::UserRow>& user, const std::string& password) {
  if (user) return auth::verify_password(user->password_hash, password);
  // Computed once, on the first sign-in for an unknown address, at the configured cost so that
  // checking it takes about as long as checking a real hash. C++ runs this initialisation a single
  // time even when requests race.
  static const std::string dummy = [&] {
    auto h = auth::hash_password("lumenwick-absent-account", s.config.password_cost);
    return h ? *h : std::string();
  }();
  if (!dummy.empty()) auth::verify_password(dummy, password);
  return false;
}

// ---- POST /auth/register

Expected<Response> do_register(const Request& req, Services& s, const Args&) {
  // Counted before the body is parsed, so malformed registrations use up attempts too.
  LW_TRY(attempt, take_ip_attempt(s, req));
  LW_TRY(body, parse_object(req));
  LW_TRY(raw_name, required_string(body, "username"));
  LW_TRY(raw_email, required_string(body, "email"));
  LW_TRY(password, required_string(body, "password"));

  auto username = trim(raw_name);
  if (auto problem = user_name_problem(username)) return ApiError(400, *problem);
  auto email = ascii_lower(trim(raw_email));
  if (!plausible_email(email)) return ApiError(400, "Adresse e-mail invalide");
  // The length is counted in characters, not bytes: eight accented letters are enough although
  // they take sixteen bytes. A password whose length cannot be determined is refused with the same
  // message.
  auto pw_len = utf8_length(password);
  if (!pw_len || *pw_len < 8) return ApiError(400, "Le mot de passe doit contenir au moins 8 caractères");

  // Uniqueness is checked on this folded form, which is stored beside the spelling the user typed.
  auto key = fold_case(username);
  auto taken_msg = [](store::Taken t) {
    return t == store::Taken::Username ? ApiError(409, "Ce nom d'utilisateur est déjà pris")
                                       : ApiError(409, "Cette adresse e-mail est déjà utilisée");
  };
  // Cheap refusal before the expensive hash; checked again inside the write.
  LW_TRY(pre, stored(s.db.read([&](store::Conn& c) { return store::find_taken(c, key, email); })));
  if (pre != store::Taken::None) return taken_msg(pre);

  auto hash = auth::hash_password(password, s.config.password_cost);
  if (!hash) return Response::internal("password hashing failed: " + hash.error());

  auto code = four_digit_code();
  auto now = s.clock.now_ms();
  struct Out {
    store::UserRow user;
    TokenPair tokens;
  };
  LW_TRY(out, stored(s.db.write_if([&](store::Conn& c) -> Expected<Out> {
           Out o;
           // Another registration may have taken the name or the address while the password was
           // being hashed, so the earlier answer no longer counts.
           if (auto taken = store::find_taken(c, key, email); taken != store::Taken::None)
             return taken_msg(taken);
           auto id = next_id();
           char disc[8];
           // The number drawn runs from 0 to 9998, so adding 1 gives 0001 to 9999 and leaves 0000
           // unused.
           std::snprintf(disc, sizeof disc, "%04u", 1 + auth::random_below(9999));
           store::insert_user(c, {id, username, key, disc, email, *hash, now});
           // The hash is keyed because there are just ten thousand possible codes: a plain hash
           // could be undone by trying them all.
           store::put_email_code(c, id, auth::keyed_hash(s.code_key, code), now + k_email_code_ttl_ms);
           o.tokens = create_session(c, s, req, id);
           // Read back inside the transaction: once committed, nothing may fail the answer.
           auto row = store::user_by_id(c, id);
           if (!row) throw store::DbError("new user vanished");
           o.user = std::move(*row);
           return o;
         })));

  nlohmann::json answer = {{"user", user_json(out.user, Audience::Self)}};
  // The account is already committed here, so a mail failure is logged and the sign-in still
  // succeeds; the user can ask for another code through the resend route.
  if (s.mailer.configured()) {
    auto sent = mail_code(s, email, code);
    if (!sent) std::fprintf(stderr, "mail to a new account failed: %s\n", sent.error().c_str());
  } else {
    // With no mailer set up, this answer is the one way the code can reach the user.
    answer["dev_code"] = code;
  }
  return sign_in_answer(s, req, 201, std::move(answer), out.tokens);
}

// ---- POST /auth/login

// Accepts a 6-digit TOTP code or an unused recovery code; consumes what it accepts.
bool accept_second_factor(Services& s, const store::UserRow& user, const std::string& code) {
  // The caller must have checked that totp_secret is set, as it is dereferenced here without a
  // test. Sign-in and disabling both do so.
  auto secret = s.key.open(*user.totp_secret);
  if (!secret) return false;
  auto now = s.clock.now_ms();
  if (auto step = auth::totp_match(*secret, code, now / 1000, user.totp_last_step)) {
    // The user row was read before this write, so two requests can both match the same code. The
    // outcome therefore rests on what advance_totp_step reports from inside the write, and a
    // failed write counts as a refusal.
    auto advanced = s.db.write([&](store::Conn& c) { return store::advance_totp_step(c, user.id, *step); });
    return advanced && *advanced;
  }
  // Reached when no TOTP step matched. The input is normalized before hashing, and the hash must
  // be made with the same key as in do_2fa_setup, or no stored recovery code would be found.
  auto normalized = auth::normalize_recovery_code(code);
  if (normalized.empty()) return false;
  auto used = s.db.write([&](store::Conn& c) {
    return store::use_recovery_code(c, user.id, auth::keyed_hash(s.code_key, normalized), now);
  });
  return used && *used;
}

Expected<Response> do_login(const Request& req, Services& s, const Args&) {
  LW_TRY(body, parse_object(req));
  LW_TRY(raw_email, required_string(body, "email"));
  LW_TRY(password, required_string(body, "password"));
  LW_TRY(totp_code, optional_string(body, "totp_code"));
  auto email = ascii_lower(trim(raw_email));
  // Checked before the password, so a refused attempt learns nothing about it.
  if (int wait = s.login_throttle.retry_after(email, req.remote_ip)) return too_many(wait);
  // Taken after the throttle check, so a sign-in refused there does not also use up one of the
  // address's attempts. Successful sign-ins count here as well.
  LW_TRY(attempt, take_ip_attempt(s, req));

  LW_TRY(found, stored(s.db.read([&](store::Conn& c) { return store::user_by_email(c, email); })));
  if (!verify_or_waste(s, found, password)) {
    s.login_throttle.record_failure(email, req.remote_ip);
    return ApiError(401, "Identifiants invalides");
  }
  // verify_or_waste returns false for a missing account, so a row is certain to be present from
  // here on.
  const auto& user = *found;
  if (user.totp_secret) {
    // Not recorded as a failure, since the password was right. Nothing is kept between the two
    // requests, so the client has to send the email and password again together with the code.
    if (!totp_code || totp_code->empty()) return ApiError(401, "totp_required");
    if (!accept_second_factor(s, user, trim(*totp_code))) {
      s.login_throttle.record_failure(email, req.remote_ip);
      return ApiError(401, "Code 2FA invalide");
    }
  }
  // Recorded only once the second factor has passed too; otherwise a correct password would clear
  // the failures counted for wrong codes.
  s.login_throttle.record_success(email, req.remote_ip);
  LW_TRY(tokens, stored(s.db.write([&](store::Conn& c) { return create_session(c, s, req, user.id); })));
  return sign_in_answer(s, req, 200, {{"user", user_json(user, Audience::Self)}}, tokens);
}

// ---- POST /auth/verify-email

Expected<Response> do_verify_email(const Request& req, Services& s, const Args&) {
  LW_TRY(attempt, take_ip_attempt(s, req));
  LW_TRY(body, parse_object(req));
  LW_TRY(raw_email, required_string(body, "email"));
  LW_TRY(code, required_string(body, "code"));
  auto email = ascii_lower(trim(raw_email));
  auto now = s.clock.now_ms();

  struct Out {
    store::UserRow user;
    std::optional<TokenPair> tokens;
  };
  // A wrong code's try is counted: this write commits even when it refuses.
  LW_TRY(out, stored(s.db.write([&](store::Conn& c) -> Expected<Out> {
           auto user = store::user_by_email(c, email);
           auto pending = user ? store::email_code(c, user->id) : std::nullopt;
           // An unknown address, an account without a pending code and a wrong code share this
           // text, so it does not tell them apart.
           if (!pending) return ApiError(400, "Code invalide");
           if (pending->expires_at <= now) return ApiError(400, "Code expiré");
           // Tested before the comparison: once five wrong codes have been counted, even the right
           // one is refused.
           if (pending->tries >= k_email_code_tries)
             return ApiError(400, "Trop d'essais : ce code n'est plus valable");
           // Compared in constant time, so the answer time does not show how much of the hash
           // matched.
           if (!auth::equal_constant_time(pending->code_hash, auth::keyed_hash(s.code_key, trim(code)))) {
             store::count_email_code_try(c, user->id);
             return ApiError(400, "Code invalide");
           }
           Out o{*user, std::nullopt};
           store::set_email_verified(c, user->id);
           // Deleting the code in the same write that verifies the address makes it good for one
           // use.
           store::delete_email_code(c, user->id);
           // The row was copied before the update, so the flag is set by hand for the answer to
           // show the new state.
           o.user.email_verified = true;
           // The code proves the address, not the second factor: such accounts sign in as usual.
           if (!user->totp_secret) o.tokens = create_session(c, s, req, user->id);
           return o;
         })));
  nlohmann::json answer = {{"user", user_json(out.user, Audience::Self)}};
  if (!out.tokens) return Response::json(200, answer);
  return sign_in_answer(s, req, 200, std::move(answer), *out.tokens);
}

// ---- POST /auth/verify-email/resend

// Only for the signed-in account: without a relay the code comes back in the answer, and a code
// handed to whoever names an address would let them take over an unverified account.
Expected<Response> do_resend_email_code(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto code = four_digit_code();
  auto now = s.clock.now_ms();

  LW_TRY(email, stored(s.db.write_if([&](store::Conn& c) -> Expected<std::string> {
           auto user = store::user_by_id(c, caller.user_id);
           if (!user) return ApiError(401, "Non authentifié");
           if (user->email_verified) return ApiError(400, "Adresse e-mail déjà vérifiée");
           // Stored in the database rather than in memory, so a restart does not reopen the gate.
           if (auto old = store::email_code(c, caller.user_id)) {
             // Expiry minus lifetime is the moment the last code was stored, and the configured
             // pause is added to that. A code expiring at 12:15 was stored at 12:00, so with a
             // pause of one minute the next is allowed from 12:01.
             auto next = old->expires_at - k_email_code_ttl_ms + s.config.email_code_resend_ms;
             if (now < next) {
               // Rounded up so that the client is not told to come back too early: 1 ms left gives
               // 1 s, and 1001 ms gives 2 s.
               int seconds = static_cast<int>((next - now + 999) / 1000);
               return ApiError(
                   429, "Un code vient d'être envoyé. Réessayez dans " + std::to_string(seconds) + " s.",
                   seconds);
             }
           }
           store::put_email_code(c, caller.user_id, auth::keyed_hash(s.code_key, code),
                                 now + k_email_code_ttl_ms);
           return user->email;
         })));
  if (!s.mailer.configured()) return Response::json(200, {{"sent", false}, {"dev_code", code}});
  // Sent after the write has finished, so a slow relay does not hold up other writers.
  if (auto sent = mail_code(s, email, code); !sent) {
    std::fprintf(stderr, "mail of a new code failed: %s\n", sent.error().c_str());
    // The new code reached nobody: drop it, so that asking again is not held back.
    (void)s.db.write([&](store::Conn& c) {
      store::delete_email_code(c, caller.user_id);
      return 0;
    });
    return ApiError(502, "L'e-mail n'a pas pu être envoyé. Réessayez plus tard.");
  }
  return Response::json(200, {{"sent", true}});
}

// ---- POST /auth/refresh and /auth/logout

// The refresh token from the body (desktop) or from the cookie (browser).
Expected<std::string> refresh_token_of(const Request& req, const Services& s, const nlohmann::json& body) {
  LW_TRY(from_body, optional_string(body, "refresh_token"));
  if (from_body && !from_body->empty()) return *from_body;
  auto cookie = req.cookie(k_refresh_cookie);
  if (!cookie || cookie->empty()) return ApiError(401, "Session expirée");
  // A browser attaches cookies by itself, even to requests started by another site, so this path
  // needs the origin check. A token in the body was put there by the sender and skips it.
  if (!cookie_write_allowed(s, req)) return ApiError(403, "Origine non autorisée");
  return *cookie;
}

// Exchanges a refresh token for a new pair. The cases are tried in order: a token rotated moments
// ago gets the same pair again, a current one is rotated or, if expired, loses its session, and a
// retired one ends the session it came from. A token that fits none of these is refused.
Expected<Response> do_refresh(const Request& req, Services& s, const Args&) {
  LW_TRY(body, parse_object(req));
  LW_TRY(token, refresh_token_of(req, s, body));
  auto old_hash = auth::token_hash(token);
  auto now = s.clock.now_ms();

  // A refusal here still commits (an expired or replayed session is deleted) and clears the
  // cookies, so it is an answer of its own rather than an ApiError.
  struct Out {
    std::optional<TokenPair> tokens;  // none: refused
    bool revoked = false;             // refused because a retired token was replayed
    std::optional<std::int64_t> ended_session;
  };
  auto written = s.db.write([&](store::Conn& c) {
    Out o;
    // Checked under the write lock, so a concurrent refresh sees the rotation it lost to.
    if (auto pair = s.grace.get(old_hash, now)) {
      o.tokens = *pair;
      return o;
    }
    if (auto row = store::session_by_refresh(c, old_hash)) {
      if (row->refresh_expires_at <= now) {
        store::delete_session(c, row->id, row->user_id);
        return o;
      }
      // Both tokens are replaced together. The database receives their hashes, while the plain
      // values go into the answer and the grace cache.
      TokenPair fresh{auth::random_token(), auth::random_token()};
      store::rotate_session(c, row->id, old_hash, auth::token_hash(fresh.access_token),
                            now + s.config.access_ttl_ms, auth::token_hash(fresh.refresh_token),
                            now + s.config.refresh_ttl_ms, now);
      // Cached while the write lock is still held, so the next refresh to get the lock finds the
      // pair. The cache is not part of the transaction, which is why a failed write is undone by
      // hand below.
      s.grace.put(old_hash, fresh, now, s.config.refresh_grace_ms);
      o.tokens = fresh;
      return o;
    }
    // A token that was already rotated away is being replayed: whoever holds it, the
    // session can no longer be trusted.
    if (auto sid = store::session_of_retired_refresh(c, old_hash)) {
      // The lookup yields just the session id, while store::delete_session also wants the user id,
      // hence the direct statement.
      auto del = c.prepare("DELETE FROM sessions WHERE id = ?1");
      del.bind(1, *sid).run();
      o.ended_session = *sid;
      o.revoked = true;
    }
    return o;
  });
  // A failed write leaves the old token in force. Without this, its next use would be answered
  // with cached tokens that the database did not keep.
  if (!written) s.grace.erase(old_hash);
  LW_TRY(out, stored(std::move(written)));
  // Runs after the commit, because a write that fails leaves the session in place.
  if (out.ended_session) session_ended(s, *out.ended_session);
  if (!out.tokens) {
    auto r = Response::error(401, out.revoked ? "Session révoquée" : "Session expirée");
    clear_session_cookies(s, req, r);
    return r;
  }
  nlohmann::json answer = {{"ok", true}};
  return sign_in_answer(s, req, 200, std::move(answer), *out.tokens);
}

// Finding no session is not an error: the cookies are cleared and the answer is the same, so
// signing out twice works. Either token is enough to find the session.
Expected<Response> do_logout(const Request& req, Services& s, const Args&) {
  LW_TRY(body, parse_object(req));
  LW_TRY(from_body, optional_string(body, "refresh_token"));
  std::optional<std::string> access_hash, refresh_hash;
  if (from_body && !from_body->empty()) {
    refresh_hash = auth::token_hash(*from_body);
  } else if (auto cookie = req.cookie(k_refresh_cookie); cookie && !cookie->empty()) {
    if (!cookie_write_allowed(s, req)) return ApiError(403, "Origine non autorisée");
    refresh_hash = auth::token_hash(*cookie);
  }
  auto auth_header = req.header("authorization");
  // Searching backwards from position 0 can match only at the start of the header, so this is a
  // prefix test; 7 is the length of the prefix with its space.
  if (auth_header && auth_header->rfind("Bearer ", 0) == 0) {
    access_hash = auth::token_hash(auth_header->substr(7));
  } else if (auto cookie = req.cookie(k_access_cookie); cookie && !cookie->empty()) {
    if (!cookie_write_allowed(s, req)) return ApiError(403, "Origine non autorisée");
    access_hash = auth::token_hash(*cookie);
  }
  LW_TRY(ended, stored(s.db.write([&](store::Conn& c) {
           std::optional<store::SessionRow> row;
           if (refresh_hash) row = store::session_by_refresh(c, *refresh_hash);
           // The access token is the fallback when the refresh token is absent or no longer
           // current, for example because another tab has just rotated it.
           if (!row && access_hash) row = store::session_by_access(c, *access_hash);
           if (row) store::delete_session(c, row->id, row->user_id);
           return row ? std::optional(row->id) : std::nullopt;
         })));
  if (ended) session_ended(s, *ended);
  auto r = Response::json(200, {{"ok", true}});
  clear_session_cookies(s, req, r);
  return r;
}

// ---- POST /auth/2fa/*

std::string twofa_key(std::int64_t user_id) { return "2fa:" + std::to_string(user_id); }

// Prepares a second factor without turning it on: the secret and the recovery codes are stored as
// pending until do_2fa_confirm sees a matching code. An abandoned setup therefore does not lock
// the user out of signing in.
Expected<Response> do_2fa_setup(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, caller.user_id); })));
  if (!user) return internal_failure();
  if (user->totp_secret) return ApiError(400, "La double authentification est déjà activée");

  // 20 bytes are 160 bits, which base32 writes as 32 characters of 5 bits each, with no remainder
  // to pad.
  auto secret = auth::random_bytes(20);
  std::vector<std::string> codes, hashes;
  for (int i = 0; i < k_recovery_code_count; ++i) {
    codes.push_back(auth::random_recovery_code());
    hashes.push_back(auth::keyed_hash(s.code_key, codes.back()));
  }
  LW_TRY(done, stored(s.db.write([&](store::Conn& c) {
           // Sealed rather than hashed, because checking a code needs the secret itself back.
           // Secret and recovery codes are stored in one write, so they cannot come from two
           // different setups.
           store::set_totp_pending(c, caller.user_id, s.key.seal(secret));
           store::replace_pending_recovery_codes(c, caller.user_id, hashes);
           return 0;
         })));
  auto b32 = auth::base32_encode(secret);
  // The recovery codes are kept as hashes, so they cannot be shown again later; the user has to
  // save them from this answer.
  return Response::json(
      200,
      {{"secret", b32}, {"qr_url", auth::totp_uri("Lumenwick", user->email, b32)}, {"backup_codes", codes}});
}

// A code offered to confirm or disable the second factor: the caller's row, read once the
// per-account limit has let the attempt through.
struct CodeAttempt {
  std::string code;
  // Kept with the attempt so that wrong_code counts against the same key that was checked.
  std::string limit_key;
  store::UserRow user;
};

Expected<CodeAttempt> begin_code_attempt(const Request& req, Services& s, const Caller& caller) {
  LW_TRY(body, parse_object(req));
  LW_TRY(code, required_string(body, "code"));
  auto key = twofa_key(caller.user_id);
  // This only asks whether the account must wait. The attempt is recorded in wrong_code, so
  // correct codes do not count towards the limit.
  if (int wait = s.account_limiter.retry_after(key)) return too_many(wait);
  LW_TRY(user, stored(s.db.read([&](store::Conn& c) { return store::user_by_id(c, caller.user_id); })));
  if (!user) return internal_failure();
  return CodeAttempt{std::string(trim(code)), std::move(key), std::move(*user)};
}

ApiError wrong_code(Services& s, const CodeAttempt& a) {
  s.account_limiter.record(a.limit_key);
  return ApiError(400, "Code invalide");
}

Expected<Response> do_2fa_confirm(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(attempt, begin_code_attempt(req, s, caller));
  if (attempt.user.totp_secret) return ApiError(400, "La double authentification est déjà activée");
  if (!attempt.user.totp_pending) return ApiError(400, "Aucune activation en cours");
  auto secret = s.key.open(*attempt.user.totp_pending);
  if (!secret) return Response::internal("sealed second-factor secret unreadable");
  // No code has been accepted for this secret yet, hence the last step of 0. The matched step is
  // passed on to enable_totp along with the activation.
  auto step = auth::totp_match(*secret, attempt.code, s.clock.now_ms() / 1000, 0);
  if (!step) return wrong_code(s, attempt);
  LW_TRY(done, stored(s.db.write([&](store::Conn& c) {
           store::enable_totp(c, caller.user_id, *step);
           return 0;
         })));
  return Response::json(200, {{"ok", true}, {"totp_enabled", true}});
}

Expected<Response> do_2fa_disable(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  LW_TRY(attempt, begin_code_attempt(req, s, caller));
  if (!attempt.user.totp_secret) return ApiError(400, "La double authentification n'est pas activée");
  // An unused recovery code works here too, so a user who lost their device can still turn the
  // factor off. It is consumed in a write of its own, before the one that disables, and stays used
  // if the second write fails.
  if (!accept_second_factor(s, attempt.user, attempt.code)) return wrong_code(s, attempt);
  LW_TRY(done, stored(s.db.write([&](store::Conn& c) {
           store::disable_totp(c, caller.user_id);
           return 0;
         })));
  return Response::json(200, {{"ok", true}, {"totp_enabled", false}});
}

// ---- POST /auth/ws-ticket

// A WebSocket upgrade can carry neither a bearer header nor, across origins, cookies: a signed-in
// user trades their credentials for a one-use ticket instead.
Expected<Response> issue_ticket(const Request&, Services& s, const Args& p) {
  const auto& caller = p.caller();
  // The ticket carries the session id as well as the user id, so it stands for one particular
  // sign-in and not just for the account.
  auto ticket = s.tickets.issue({caller.user_id, caller.session_id}, s.clock.now_ms());
  return Response::json(200, {{"ticket", ticket}});
}

}  // namespace

void register_auth(Router& r) {
  // Registration and sign-in hash a password, which is slow on purpose, so they are marked as
  // heavy work. Their callers have no session yet, hence Session::Optional.
  r.add({"POST", "/auth/register", do_register, Session::Optional, Work::Heavy});
  r.add({"POST", "/auth/login", do_login, Session::Optional, Work::Heavy});
  r.add({"POST", "/auth/verify-email", do_verify_email, Session::Optional});
  // Mailing the code waits on the relay.
  r.add({"POST", "/auth/verify-email/resend", do_resend_email_code, Session::Required, Work::Outbound});
  // Both read the session's tokens themselves: an expired access token must not stop them.
  r.add({"POST", "/auth/refresh", do_refresh, Session::Optional});
  r.add({"POST", "/auth/logout", do_logout, Session::Optional});
  // The remaining routes keep the default session setting; their handlers call p.caller(), so they
  // need a signed-in caller.
  r.add({"POST", "/auth/2fa/setup", do_2fa_setup});
  r.add({"POST", "/auth/2fa/confirm", do_2fa_confirm});
  r.add({"POST", "/auth/2fa/disable", do_2fa_disable});
  r.add({"POST", "/auth/ws-ticket", issue_ticket});
}

}  // namespace lw::api
