/*
 * Hashes and checks passwords with libsodium's argon2id strings. Each string carries its own cost
 * and salt, so verify_password() takes no cost and hashes made under an earlier cost still verify
 * after the default changes.
 */
#include "auth/password.h"

#include <sodium.h>

namespace lw::auth {

PasswordCost default_password_cost() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE * 1ULL, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Result<std::string> hash_password(std::string_view password, PasswordCost cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opslimit, cost.memlimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return Error{"out of memory while hashing a password"};
  return std::string(out);
}

bool verify_password(const std::string& encoded, std::string_view password) {
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

}  // namespace lw::auth
