#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lw::auth {

// argon2id cost. Interactive grade: a sign-in costs about a tenth of a second of one core and
// 64 MiB, which keeps guessing expensive while two cores still serve several sign-ins a second.
struct PasswordCost {
  unsigned long long opslimit;
  std::size_t memlimit;
};
PasswordCost default_password_cost();

// The encoded argon2id string (algorithm, cost and salt included).
Result<std::string> hash_password(std::string_view password, PasswordCost cost);
bool verify_password(const std::string& encoded, std::string_view password);

}  // namespace lw::auth
