#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw::auth {

// HOTP (RFC 4226) with HMAC-SHA1, as a zero-padded decimal text of `digits` digits.
std::string hotp(std::string_view key, std::uint64_t counter, int digits);

// TOTP (RFC 6238): 30-second steps counted from the Unix epoch.
constexpr std::int64_t k_totp_period = 30;
std::string totp_at(std::string_view key, std::int64_t unix_seconds, int digits = 6);

// The step whose code matches, looking one step back and one ahead; steps at or before
// `last_used_step` never match, so an accepted code cannot be replayed in its window.
std::optional<std::int64_t> totp_match(std::string_view key, std::string_view code, std::int64_t unix_seconds,
                                       std::int64_t last_used_step);

std::string base32_encode(std::string_view bytes);

// otpauth:// address for authenticator apps.
std::string totp_uri(std::string_view issuer, std::string_view account, std::string_view base32_secret);

}  // namespace lw::auth
