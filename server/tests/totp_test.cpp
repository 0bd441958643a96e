/*
 * Checks the one-time code functions against published vectors, then the matching rules built on
 * them. hotp turns a key and a counter into a code, totp_at does so for a time, and totp_match
 * looks for the step a code belongs to, given the last step already used. Base32 and recovery code
 * shapes are covered at the end.
 */
#include <gtest/gtest.h>

#include "auth/tokens.h"
#include "auth/totp.h"

namespace lw::auth {
namespace {

// RFC 6238, appendix B: the SHA-1 column, 8 digits, key "12345678901234567890".
struct Vector {
  std::int64_t time;
  const char* code;
};
constexpr Vector k_rfc6238[] = {
    {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
    {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
};
const std::string k_key = "12345678901234567890";

TEST(Totp, MatchesRfc6238Vectors) {
  // Time 59 falls in step 59 / 30 = 1, so its code 94287082 ends in the six digits 287082 that the
  // HOTP test expects for counter 1.
  for (const auto& v : k_rfc6238) EXPECT_EQ(totp_at(k_key, v.time, 8), v.code) << v.time;
}

TEST(Totp, RfcHotpVectorsSixDigits) {
  // RFC 4226, appendix D.
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(hotp(k_key, i, 6), expected[i]) << i;
}

TEST(Totp, AcceptsOneStepEitherSideOnly) {
  const std::int64_t now = 1'700'000'015;  // mid-step
  // 1,700,000,015 / 30 gives step 56,666,667, which began five seconds earlier.
  const std::int64_t step = now / 30;
  struct Case {
    std::int64_t offset;
    bool accepted;
  } cases[] = {{-2, false}, {-1, true}, {0, true}, {1, true}, {2, false}};
  for (auto c : cases) {
    auto code = hotp(k_key, static_cast<std::uint64_t>(step + c.offset), 6);
    // The last argument is the last step used; 0 lies below all the steps tried here, so only the
    // distance from now decides.
    auto m = totp_match(k_key, code, now, 0);
    EXPECT_EQ(m.has_value(), c.accepted) << c.offset;
    if (m) {
      // The match returns the step the code belongs to, not the current one, so a caller can store
      // it as the last used.
      EXPECT_EQ(*m, step + c.offset);
    }
  }
}

TEST(Totp, RefusesStepsAlreadyUsed) {
  const std::int64_t now = 1'700'000'015;
  const std::int64_t step = now / 30;
  auto code = totp_at(k_key, now);
  EXPECT_FALSE(totp_match(k_key, code, now, step).has_value());
  // A code from before the last accepted step is refused too, even within ±1.
  auto previous = hotp(k_key, static_cast<std::uint64_t>(step - 1), 6);
  EXPECT_FALSE(totp_match(k_key, previous, now, step).has_value());
  EXPECT_TRUE(totp_match(k_key, code, now, step - 1).has_value());
}

TEST(Totp, RejectsMalformedCodes) {
  const std::int64_t now = 1'700'000'015;
  auto code = totp_at(k_key, now);
  for (std::string bad : {std::string(), code.substr(0, 5), code + "0", std::string("abcdef")})
    EXPECT_FALSE(totp_match(k_key, bad, now, 0).has_value()) << bad;
}

TEST(Totp, Base32OfRfcKey) {
  EXPECT_EQ(base32_encode(k_key), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  EXPECT_EQ(base32_encode("f"), "MY");
  EXPECT_EQ(base32_encode("foobar"), "MZXW6YTBOI");
}

TEST(RecoveryCode, ShapeAndNormalisation) {
  ASSERT_TRUE(init_crypto());
  for (int i = 0; i < 20; ++i) {
    auto c = random_recovery_code();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(normalize_recovery_code(c), c);
  }
  EXPECT_EQ(normalize_recovery_code("AB12-CD34"), "ab12-cd34");
  for (const char* bad : {"ab12cd34", "ab12-cd3", "ab12-cd345", "ag12-cd34", "ab12_cd34", ""})
    EXPECT_EQ(normalize_recovery_code(bad), "") << bad;
}

}  // namespace
}  // namespace lw::auth
