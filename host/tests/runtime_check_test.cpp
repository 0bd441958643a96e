/*
 * Checks the search for an installed runtime version against a fake reader. Each case gives one
 * answer for the machine location and one for the user location, then compares both the version
 * found and the list of locations asked. The second comparison proves the order, machine first,
 * and that the search stops at the first usable answer. The remaining tests cover the size rule
 * for stored text and the message shown when no version is found.
 */
#include "runtime_check.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lumenwick {
namespace {

class FakeReader final : public RuntimeReader {
 public:
  std::map<RuntimeLocation, VersionRead> answers;
  // Holds each query in call order, so a needless second read shows up as a longer list.
  std::vector<RuntimeLocation> asked;

  VersionRead read_version(RuntimeLocation location) override {
    asked.push_back(location);
    auto it = answers.find(location);
    // A location with no prepared answer gets a default VersionRead.
    return it == answers.end() ? VersionRead{} : it->second;
  }
};

// A successful read of an empty value: two bytes are just the wide terminator, so it counts as no
// version.
const VersionRead kEmptyPv{true, 2, ""};
const VersionRead kFailed{false, 0, ""};

struct Case {
  const char* label;
  VersionRead machine;
  VersionRead user;
  std::optional<std::string> expected;
  std::vector<RuntimeLocation> asked;
};

class RuntimeCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(RuntimeCheckTest, FindsTheVersion) {
  const auto& c = GetParam();
  FakeReader reader;
  reader.answers[RuntimeLocation::Machine] = c.machine;
  reader.answers[RuntimeLocation::User] = c.user;
  EXPECT_EQ(find_runtime_version(reader), c.expected);
  EXPECT_EQ(reader.asked, c.asked);
}

using L = RuntimeLocation;
// The label becomes part of the test name, so it must be unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Locations, RuntimeCheckTest,
    ::testing::Values(
        Case{"machine_only", version_read_of("6.4.2"), kFailed, "6.4.2", {L::Machine}},
        Case{"machine_wins_without_asking_user",
             version_read_of("6.4.2"),
             version_read_of("9.9"),
             "6.4.2",
             {L::Machine}},
        Case{"user_only", kFailed, version_read_of("102.0"), "102.0", {L::Machine, L::User}},
        Case{"empty_machine_value_falls_to_user", kEmptyPv, version_read_of("1"), "1", {L::Machine, L::User}},
        Case{"empty_everywhere", kEmptyPv, kEmptyPv, std::nullopt, {L::Machine, L::User}},
        Case{"nothing", kFailed, kFailed, std::nullopt, {L::Machine, L::User}},
        // The size decides, not the text: 3 bytes is more than 2.
        Case{"size_three_counts", VersionRead{true, 3, "x"}, kFailed, "x", {L::Machine}},
        Case{"read_failed_despite_size",
             VersionRead{false, 40, "6.4"},
             kFailed,
             std::nullopt,
             {L::Machine, L::User}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each character takes two bytes and so does the terminator: "6.4.2" gives (5 + 1) * 2 = 12. At 63
// characters the result is exactly 128 and still fits.
TEST(RuntimeCheck, VersionReadCountsWideBytesWithTerminator) {
  EXPECT_EQ(version_read_of("").size_bytes, 2u);
  EXPECT_EQ(version_read_of("6.4.2").size_bytes, 12u);
  EXPECT_FALSE(version_read_of(std::string(64, '9')).succeeded);  // 130 bytes do not fit in 128
  EXPECT_TRUE(version_read_of(std::string(63, '9')).succeeded);
}

TEST(RuntimeCheck, MessageText) {
  EXPECT_EQ(
      runtime_missing_message("https://example.test/runtime"),
      "WebView2 Runtime introuvable sur cette machine.\n"
      "\n"
      "Lumenwick a besoin du \u00abMicrosoft Edge WebView2 Runtime\u00bb pour s'afficher (d\u00e9j\u00e0 "
      "install\u00e9 sur la plupart des Windows 10/11 \u00e0 jour, mais pas ici).\n"
      "\n"
      "Installe-le depuis :\n"
      "https://example.test/runtime\n"
      "\n"
      "puis relance Lumenwick.");
}

}  // namespace
}  // namespace lumenwick
