#pragma once
#include <string>
#include <string_view>

namespace lw::auth {

// Must run once before any other call of this module (libsodium set-up).
bool init_crypto();

// 256 random bits, base64url without padding.
std::string random_token();
std::string random_bytes(std::size_t n);
// A uniformly drawn number in [0, upper).
unsigned random_below(unsigned upper);

// SHA-256 of a high-entropy token: what the database keeps instead of the token.
std::string token_hash(std::string_view token);
// Keyed BLAKE2b, for low-entropy secrets (recovery and e-mail codes): a stolen database alone
// does not let anyone test guesses offline.
std::string keyed_hash(std::string_view key, std::string_view data);
bool equal_constant_time(std::string_view a, std::string_view b);

std::string to_hex(std::string_view bytes);

// Recovery codes look like "3fa9-e01b": two groups of four hexadecimal digits and a dash, the
// nine characters the sign-in field takes.
std::string random_recovery_code();
// Lower-cases and keeps the accepted shape; empty when the text cannot be a recovery code.
std::string normalize_recovery_code(std::string_view text);

}  // namespace lw::auth
