#include <gtest/gtest.h>

#include "util/text.h"

namespace lw {
namespace {

constexpr const char* k_hidden = "Le nom d'utilisateur contient des caractères invisibles ou de contrôle";
constexpr const char* k_blank = "Le nom d'utilisateur ne peut pas être vide";
constexpr const char* k_length = "Le nom d'utilisateur doit contenir entre 2 et 32 caractères";
constexpr const char* k_space = "Le nom d'utilisateur ne peut contenir ni espace, ni « @ », ni « # »";

std::string utf8(long cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

TEST(UserName, RefusesCharactersThatHideOrReorderText) {
  // Each is tried inside a name, at its end, and doubled, so that no position slips through.
  const long hidden[] = {
      0x0000, 0x0007, 0x001B,  0x007F,  0x0085,  0x009F,  // C0, DEL, C1
      0x00AD, 0x034F, 0x061C,  0x115F,  0x1160,  0x17B4,  0x180E,  0x200B,
      0x200C, 0x200D, 0x200E,  0x200F,           // zero-width, LRM, RLM
      0x2028, 0x2029,                            // line and paragraph separators
      0x202A, 0x202B, 0x202C,  0x202D,  0x202E,  // embeddings and overrides
      0x2060, 0x2061, 0x2062,  0x2063,  0x2064,  // word joiner, invisible operators
      0x2066, 0x2067, 0x2068,  0x2069,           // isolates
      0x2800, 0x3164, 0xFDD0,  0xFE00,  0xFE0F,  0xFEFF,  0xFFA0,  0xFFF9,
      0xFFFE, 0xFFFF, 0x1D173, 0xE0001, 0xE0041, 0xE0100, 0xE01EF, 0x10FFFF,
  };
  for (long cp : hidden) {
    for (const auto& name : {"ad" + utf8(cp) + "min", "admin" + utf8(cp), utf8(cp) + utf8(cp) + "x"}) {
      auto problem = user_name_problem(name);
      ASSERT_TRUE(problem) << std::hex << cp;
      EXPECT_EQ(*problem, k_hidden) << std::hex << cp;
    }
  }
}

TEST(UserName, AcceptsOrdinaryNamesInAnyScript) {
  for (const char* name :
       {"alice", "Élodie", "ñandú_42", "李小龙", "Ωmega", "Łukasz-Ż", "ab", "مريم", "😀😀", "x.y"}) {
    EXPECT_EQ(user_name_problem(name), std::nullopt) << name;
  }
  // Neighbours of refused ranges stay allowed.
  for (long cp : {0x00A1L, 0x034EL, 0x0620L, 0x00E9L, 0x2027L, 0x2801L, 0xFE10L, 0xFFFDL})
    EXPECT_EQ(user_name_problem("a" + utf8(cp)), std::nullopt) << std::hex << cp;
}

TEST(UserName, OtherRules) {
  struct Case {
    std::string name;
    const char* error;
  } cases[] = {
      {"", k_blank},
      {" ", k_blank},
      {utf8(0x3000) + utf8(0xA0), k_blank},  // only Unicode spaces
      {"a", k_length},
      {std::string(33, 'a'), k_length},
      {"a b", k_space},
      {"a" + utf8(0xA0) + "b", k_space},    // no-break space
      {"a" + utf8(0x2003) + "b", k_space},  // em space
      {"a" + utf8(0x202F) + "b", k_space},  // narrow no-break space
      {"a@b", k_space},
      {"a#b", k_space},
      {"ab\xC3", k_hidden},  // not UTF-8
  };
  for (const auto& c : cases) {
    auto problem = user_name_problem(c.name);
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(*problem, c.error) << c.name;
  }
  std::string longest;
  for (int i = 0; i < 32; ++i) longest += "é";
  EXPECT_EQ(user_name_problem(longest), std::nullopt) << "32 characters, 64 bytes";
}

}  // namespace
}  // namespace lw
