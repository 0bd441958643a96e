/*
 * Checks the UTF-8 text helpers: case folding, code point counting and percent decoding, with
 * refused input shown as an empty optional.
 */
#include <gtest/gtest.h>

#include "util/text.h"

namespace lw {
namespace {

TEST(Text, FoldCaseCoversAsciiAndFrenchLetters) {
  struct Case {
    const char* a;
    const char* b;
  } same[] = {{"Alice", "aLICE"}, {"Élodie", "élodie"}, {"ÇA", "ça"}, {"ŒUF", "œuf"}, {"Ÿ", "ÿ"}};
  for (auto c : same) EXPECT_EQ(fold_case(c.a), fold_case(c.b)) << c.a;
  EXPECT_NE(fold_case("Élodie"), fold_case("Elodie"));
}

TEST(Text, Utf8LengthCountsCodePointsAndRejectsBadBytes) {
  EXPECT_EQ(utf8_length("héé"), 3u);
  // The emoji takes four bytes but counts as one code point, so the answer is 2 and not 5.
  EXPECT_EQ(utf8_length("😀x"), 2u);
  EXPECT_FALSE(utf8_length("\xC3").has_value());
  EXPECT_FALSE(utf8_length("\xC0\xAF").has_value());      // overlong "/"
  EXPECT_FALSE(utf8_length("\xED\xA0\x80").has_value());  // surrogate
}

TEST(Text, PercentDecode) {
  EXPECT_EQ(percent_decode("/a%2e%2E/b"), "/a../b");
  // The expected string is built by length because a literal would end at the NUL.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
  EXPECT_FALSE(percent_decode("%2").has_value());
  EXPECT_FALSE(percent_decode("%zz").has_value());
}

}  // namespace
}  // namespace lw
