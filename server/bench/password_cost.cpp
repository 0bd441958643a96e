// Time of one argon2id hash and one verification at several costs, on one core.
// Prints figures; used to choose the sign-in cost.
#include <sodium.h>

#include <chrono>
#include <cstdio>

#include "auth/password.h"

int main() {
  if (sodium_init() < 0) return 1;
  struct Cost {
    const char* name;
    lw::auth::PasswordCost cost;
  } costs[] = {
      {"opslimit 2, memlimit 64 MiB (INTERACTIVE, the server's)", lw::auth::default_password_cost()},
      {"opslimit 3, memlimit 256 MiB (MODERATE)",
       {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE}},
      {"opslimit 2, memlimit 19 MiB (a lighter common choice)", {2, 19u * 1024 * 1024}},
  };
  constexpr int rounds = 5;
  for (const auto& c : costs) {
    auto hash = lw::auth::hash_password("correct horse battery staple", c.cost);
    if (!hash) return 1;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) (void)lw::auth::verify_password(*hash, "correct horse battery staple");
    auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
    std::printf("%-58s %7.1f ms per verification, %5.1f sign-ins/s per core\n", c.name, ms, 1000.0 / ms);
  }
  return 0;
}
