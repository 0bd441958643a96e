/*
 * Pins the command-line flags computed from three inputs: an optional fake-media value, the kind
 * of user, and engine flags inherited from outside. Two strings come back, one for the web view
 * and one for the engine, and the engine's repeats the first and adds to it.
 */
#include "browser_args.h"

#include <gtest/gtest.h>

namespace lumenwick {
namespace {

// The texts are spelled out here, so a change to the program's constants shows up. They are
// initialised top to bottom, and kFake needs kBase first.
const std::string kBase = "--use-fake-ui-for-media-stream --enable-features=WebRTC-H264WithOpenH264FFmpeg";
const std::string kFake = kBase + " --use-fake-device-for-media-stream";
const std::string kEngineExtra = " --disable-features=IntensiveWakeUpThrottling";

struct FakeMediaCase {
  const char* label;
  std::optional<std::string_view> value;
  std::string expected;
};

class FakeMediaTest : public ::testing::TestWithParam<FakeMediaCase> {};

// The value is compared whole, without trimming or number parsing.
TEST_P(FakeMediaTest, OnlyTheSingleCharacterOneAddsTheFakeDevices) {
  const auto& c = GetParam();
  auto args = compute_browser_arguments(c.value, RunningAs::User, std::nullopt);
  EXPECT_EQ(args.webview_arguments, c.expected);
  EXPECT_EQ(args.engine_flags, c.expected + kEngineExtra);
}

// Labels become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, FakeMediaTest,
    ::testing::Values(FakeMediaCase{"one", "1", kFake}, FakeMediaCase{"true", "true", kBase},
                      FakeMediaCase{"zero_one", "01", kBase}, FakeMediaCase{"space_one", " 1", kBase},
                      FakeMediaCase{"one_space", "1 ", kBase}, FakeMediaCase{"empty", "", kBase},
                      FakeMediaCase{"unset", std::nullopt, kBase}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BrowserArguments, FixedTextsHaveTheirLengths) {
  EXPECT_EQ(kBaseBrowserArguments.size(), 78u);
  // 34 characters for the flag plus its leading space.
  EXPECT_EQ(kFakeDeviceArgument.size(), 35u);
}

TEST(BrowserArguments, RootTurnsTheSandboxOffForTheEngineOnly) {
  auto root = compute_browser_arguments("1", RunningAs::Root, std::nullopt);
  EXPECT_EQ(root.webview_arguments, kFake);
  EXPECT_EQ(root.engine_flags, kFake + kEngineExtra + " --no-sandbox");

  auto user = compute_browser_arguments("1", RunningAs::User, std::nullopt);
  EXPECT_EQ(user.engine_flags.find("--no-sandbox"), std::string::npos);
}

TEST(BrowserArguments, InheritedEngineFlagsAreKeptInFront) {
  auto args = compute_browser_arguments(std::nullopt, RunningAs::User, "--remote-debugging-port=9222");
  EXPECT_EQ(args.engine_flags, "--remote-debugging-port=9222 " + kBase + kEngineExtra);
  EXPECT_EQ(args.webview_arguments, kBase);

  // An empty inherited value must not leave a leading space.
  auto empty = compute_browser_arguments(std::nullopt, RunningAs::User, "");
  EXPECT_EQ(empty.engine_flags, kBase + kEngineExtra);
}

}  // namespace
}  // namespace lumenwick
