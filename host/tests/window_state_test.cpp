/*
 * Checks how the window's placement is saved, read back and applied. A state is written as text
 * and parsed again, and parsing gives either a complete state or nothing. The restore plan takes
 * that optional result together with the current screens: with nothing saved it falls back to
 * default sizes, and otherwise it keeps the saved position only while the window can still be
 * reached on some screen. Size and position are settled separately.
 */
#include "window_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumenwick {
namespace {

const std::vector<Rect> kOneScreen{{0, 0, 1920, 1080}};
// The second screen starts at x = 1920, exactly where the first one ends.
const std::vector<Rect> kTwoScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

TEST(WindowStateFile, RoundTrip) {
  // A negative x and a mix of true and false flags make a lost sign or two swapped fields visible.
  WindowState state;
  state.geometry = Rect{-40, 25, 1500, 900};
  state.maximized = true;
  state.fullscreen = false;
  state.visible = false;
  state.decorations = true;
  auto back = parse_window_state(serialise_window_state(state));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->geometry.x, -40);
  EXPECT_EQ(back->geometry.y, 25);
  EXPECT_EQ(back->geometry.width, 1500);
  EXPECT_EQ(back->geometry.height, 900);
  EXPECT_TRUE(back->maximized);
  EXPECT_FALSE(back->fullscreen);
  EXPECT_FALSE(back->visible);
  EXPECT_TRUE(back->decorations);
}

TEST(WindowStateFile, BadFilesGiveNothing) {
  WindowState state;
  state.geometry = Rect{10, 10, 1300, 850};
  const std::string good = serialise_window_state(state);
  // One bad field or one missing key rejects the whole file. The JSON samples cover a missing
  // "decorations", a number given as text, a zero width, values too large for a 32-bit integer,
  // and 1 where a boolean is required.
  const std::string bad[] = {
      "",
      good.substr(0, good.size() / 2),  // truncated while writing
      "\x89PNG\r\n\x1a\n",
      "[]",
      "{\"other\": {}}",
      R"({"main": {"x": 1, "y": 2, "width": 1300, "height": 850, "maximized": false, "fullscreen": false, "visible": true}})",
      R"({"main": {"x": "1", "y": 2, "width": 1300, "height": 850, "maximized": false, "fullscreen": false, "visible": true, "decorations": true}})",
      R"({"main": {"x": 1, "y": 2, "width": 0, "height": 850, "maximized": false, "fullscreen": false, "visible": true, "decorations": true}})",
      R"({"main": {"x": 1, "y": 2, "width": 1300, "height": 1e300, "maximized": false, "fullscreen": false, "visible": true, "decorations": true}})",
      R"({"main": {"x": 99999999999, "y": 2, "width": 1300, "height": 850, "maximized": false, "fullscreen": false, "visible": true, "decorations": true}})",
      R"({"main": {"x": 1, "y": 2, "width": 1300, "height": 850, "maximized": 1, "fullscreen": false, "visible": true, "decorations": true}})",
  };
  for (const auto& text : bad) EXPECT_FALSE(parse_window_state(text).has_value()) << text;
  // Shows that the rejections above are not those of a parser that refuses everything.
  EXPECT_TRUE(parse_window_state(good).has_value());
}

TEST(WindowStateFile, MissingOrCorruptGivesTheDefaults) {
  // Text that cannot be parsed takes the same path as a missing file: an empty optional goes into
  // the plan.
  auto plan = plan_window_restore(parse_window_state("{not json"), kOneScreen);
  EXPECT_EQ(plan.width, 1280);
  EXPECT_EQ(plan.height, 800);
  EXPECT_FALSE(plan.position.has_value());
  EXPECT_FALSE(plan.maximized);
  EXPECT_FALSE(plan.fullscreen);
}

struct ScreenCase {
  const char* label;
  Rect window;
  std::vector<Rect> screens;
  bool expected;
};

TEST(WindowStateFile, OnSomeScreen) {
  // Enough of the width must stay visible to grab: at x = -1200 a 1280-wide window shows 80 pixels
  // and passes, at -1270 it shows 10 and fails. The top edge may not lie above the screen, even by
  // 10 pixels.
  const ScreenCase cases[] = {
      {"inside", {100, 100, 1280, 800}, kOneScreen, true},
      {"right_of_everything", {5000, 100, 1280, 800}, kTwoScreens, false},
      {"on_second_screen", {2000, 100, 1000, 700}, kTwoScreens, true},
      {"gone_with_unplugged_screen", {2000, 100, 1000, 700}, kOneScreen, false},
      {"above_the_top", {100, -900, 1280, 800}, kOneScreen, false},
      {"title_bar_just_above", {100, -10, 1280, 800}, kOneScreen, false},
      {"mostly_left_but_grabbable", {-1200, 0, 1280, 800}, kOneScreen, true},
      {"sliver_left", {-1270, 0, 1280, 800}, kOneScreen, false},
      {"no_screens", {0, 0, 1280, 800}, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_on_some_screen(c.window, c.screens), c.expected) << c.label;
}

TEST(WindowStateFile, RestorePlan) {
  WindowState saved;
  saved.geometry = Rect{300, 200, 1500, 950};
  saved.maximized = true;
  // A maximized window still gets its normal position and size, so that it has something to return
  // to.
  auto plan = plan_window_restore(saved, kOneScreen);
  ASSERT_TRUE(plan.position.has_value());
  EXPECT_EQ(plan.position->x, 300);
  EXPECT_EQ(plan.position->y, 200);
  EXPECT_EQ(plan.width, 1500);
  EXPECT_EQ(plan.height, 950);
  EXPECT_TRUE(plan.maximized);

  saved.geometry = Rect{9000, 9000, 500, 300};  // off screen and below the minimum size
  // The two corrections are independent: the position is dropped because no screen contains it,
  // and 500 x 300 is raised to the minimum of 940 x 600.
  plan = plan_window_restore(saved, kOneScreen);
  EXPECT_FALSE(plan.position.has_value());
  EXPECT_EQ(plan.width, 940);
  EXPECT_EQ(plan.height, 600);
}

}  // namespace
}  // namespace lumenwick
