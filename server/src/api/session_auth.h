#pragma once
// Who is calling, how their tokens travel, and the origin rules of cookie-carried sessions.
#include <cstdint>
#include <optional>
#include <string>

#include "api/error.h"
#include "api/http_types.h"
#include "api/router.h"
#include "api/services.h"
#include "store/users.h"

namespace lw::api {

inline constexpr const char* k_access_cookie = "lw_access";
inline constexpr const char* k_refresh_cookie = "lw_refresh";

bool is_allowed_origin(const Services& s, std::string_view origin);
bool is_own_origin(const Services& s, const Request& req, std::string_view origin);
// The request comes from a desktop page (an allowed origin) or from a program that is not a
// browser (no Origin): its sign-in answers carry the tokens in the body.
bool wants_tokens_in_body(const Services& s, const Request& req);
// A cookie-carried credential may change state only from the page's own origin or an allowed
// one. Browsers send Origin on every such request; failing that, Sec-Fetch-Site must say
// "same-origin", else the request is refused.
bool cookie_write_allowed(const Services& s, const Request& req);
bool is_state_changing(const Request& req);

// The caller of an authenticated route, or the 401/403 refusal.
Expected<Caller> require_caller(const Request& req, Services& s);

// Creates a session for the user (inside the caller's write transaction).
TokenPair create_session(store::Conn& c, Services& s, const Request& req, std::int64_t user_id);

// After a session was deleted: its gateway tickets no longer admit and its sockets close.
void session_ended(Services& s, std::int64_t session_id);

// Adds tokens to `body` (when the caller takes them in the body) and sets the cookies.
Response sign_in_answer(const Services& s, const Request& req, int status, nlohmann::json body,
                        const TokenPair& tokens);
void set_session_cookies(const Services& s, const Request& req, Response& r, const TokenPair& tokens);
void clear_session_cookies(const Services& s, const Request& req, Response& r);

}  // namespace lw::api
