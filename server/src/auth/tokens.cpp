/*
 * Wraps libsodium's random numbers, hashes and comparison, and defines the text form of recovery
 * codes. random_recovery_code() and normalize_recovery_code() must agree on that form, lower case
 * with the dash kept, or the hash of a typed code would not equal that of the issued one.
 */
#include "auth/tokens.h"

#include <sodium.h>

#include <cctype>

namespace lw::auth {

// sodium_init() answers 1 when it has already run, so a repeated call also succeeds.
bool init_crypto() { return sodium_init() >= 0; }

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string random_token() {
  auto raw = random_bytes(32);
  // The 32 bytes become 43 characters; the macro also counts the terminating zero that the return
  // relies on.
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

// Avoids the bias a plain modulo would have; an upper of 0 or 1 gives 0.
unsigned random_below(unsigned upper) { return randombytes_uniform(upper); }

std::string token_hash(std::string_view token) {
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return out;
}

std::string keyed_hash(std::string_view key, std::string_view data) {
  std::string out(32, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return out;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string random_recovery_code() {
  // Four bytes make the eight digits.
  auto hex = to_hex(random_bytes(4));
  return hex.substr(0, 4) + "-" + hex.substr(4, 4);
}

std::string normalize_recovery_code(std::string_view text) {
  // "3FA9-E01B" passes and becomes "3fa9-e01b"; "3fa9e01b" or a trailing space gives an empty
  // string.
  if (text.size() != 9 || text[4] != '-') return {};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (i != 4 && !std::isxdigit(static_cast<unsigned char>(c))) return {};
    out += c;
  }
  return out;
}

}  // namespace lw::auth
