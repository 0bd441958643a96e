/*
 * Generates and checks one-time codes and prepares the secret for an authenticator app. totp_at()
 * and totp_match() turn a time into a step number, and hotp() turns that into digits. The caller
 * must keep the step totp_match() returns and pass it as last_used_step next time. totp_uri()
 * spells out SHA1, 6 digits and 30 seconds, which must stay in line with hotp(), totp_match() and
 * k_totp_period.
 */
#include "auth/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdio>

#include "auth/tokens.h"

namespace lw::auth {

std::string hotp(std::string_view key, std::uint64_t counter, int digits) {
  unsigned char msg[8];
  // Big-endian, as HOTP requires: counter 1 is seven zero bytes and then 1.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xFF);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &mac_len);
  // The offset is 0 to 15 and a SHA-1 mac has 20 bytes, so offset + 3 is at most 18.
  int offset = mac[mac_len - 1] & 0x0F;
  std::uint32_t bin = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                      (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                      (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                      static_cast<std::uint32_t>(mac[offset + 3]);
  std::uint32_t mod = 1;
  // For 6 digits, 1284755224 leaves 755224, and 42 is printed as 000042. Powers of ten up to 9
  // digits fit in 32 bits.
  for (int i = 0; i < digits; ++i) mod *= 10;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*u", digits, bin % mod);
  return buf;
}

std::string totp_at(std::string_view key, std::int64_t unix_seconds, int digits) {
  return hotp(key, static_cast<std::uint64_t>(unix_seconds / k_totp_period), digits);
}

std::optional<std::int64_t> totp_match(std::string_view key, std::string_view code, std::int64_t unix_seconds,
                                       std::int64_t last_used_step) {
  if (code.size() != 6) return std::nullopt;
  // At second 95 this is step 3, so steps 2, 3 and 4 are tried; a last_used_step of 3 leaves only
  // 4.
  std::int64_t now_step = unix_seconds / k_totp_period;
  std::optional<std::int64_t> found;
  // Every candidate is computed and compared, so the timing says nothing about which matched.
  for (std::int64_t step = now_step - 1; step <= now_step + 1; ++step) {
    auto expected = hotp(key, static_cast<std::uint64_t>(step), 6);
    // The comparison stands first so that short-circuiting cannot skip it.
    if (equal_constant_time(expected, code) && step > last_used_step && !found) found = step;
  }
  return found;
}

std::string base32_encode(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Left-over bits are padded with zeros on the right, without "=" signs: the byte FF gives "74".
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  return out;
}

namespace {
// Works byte by byte, so a space becomes %20 and each byte of a UTF-8 letter gets its own escape.
std::string uri_escape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}
}  // namespace

std::string totp_uri(std::string_view issuer, std::string_view account, std::string_view base32_secret) {
  return "otpauth://totp/" + uri_escape(issuer) + ":" + uri_escape(account) +
         "?secret=" + std::string(base32_secret) + "&issuer=" + uri_escape(issuer) +
         "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace lw::auth
