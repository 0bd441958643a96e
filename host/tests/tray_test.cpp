/*
 * Checks the tray icon: its menu, its reaction to mouse events, the loading of its frames and the
 * animation loop. Menu ids and mouse events are both mapped to a TrayAction, with None for
 * whatever should be ignored. Frames come from a FrameSource, replaced here by a fake that records
 * requests and can fail on chosen names. The loop takes its posting and sleeping as callbacks, so
 * it runs here without real delays and ends when the sleep callback returns false.
 */
#include "tray.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lumenwick {
namespace {

TEST(TrayMenu, ItemsInOrderWithoutAccelerators) {
  // The size is asserted first because the lines below index both entries.
  ASSERT_EQ(kTrayMenu.size(), 2u);
  EXPECT_EQ(kTrayMenu[0].id, "show");
  EXPECT_EQ(kTrayMenu[0].text, "Afficher");
  EXPECT_EQ(kTrayMenu[1].id, "quit");
  EXPECT_EQ(kTrayMenu[1].text, "Quitter Lumenwick");
  // Menu toolkits such as Qt and Win32 read "&" as an accelerator mark and would not show it as
  // text.
  for (const auto& item : kTrayMenu) EXPECT_EQ(item.text.find('&'), std::string_view::npos) << item.text;
}

TEST(TrayMenu, Dispatch) {
  // Ids are matched exactly: a capital letter or a trailing space gives None.
  const std::pair<std::string_view, TrayAction> cases[] = {
      {"show", TrayAction::ShowWindow}, {"quit", TrayAction::Quit},  {"", TrayAction::None},
      {"Show", TrayAction::None},       {"quit ", TrayAction::None}, {"hide", TrayAction::None},
  };
  for (const auto& [id, expected] : cases)
    EXPECT_EQ(action_for_menu_item(id), expected) << "id=\"" << id << "\"";
}

TEST(TrayEvents, OnlyALeftClickShowsTheWindow) {
  using K = TrayEventKind;
  using B = MouseButton;
  using S = ButtonState;
  // Both the press and the release of a left click map to ShowWindow, while a double click maps to
  // None.
  const std::pair<TrayEvent, TrayAction> cases[] = {
      {{K::Click, B::Left, S::Down}, TrayAction::ShowWindow},
      {{K::Click, B::Left, S::Up}, TrayAction::ShowWindow},
      {{K::Click, B::Right, S::Up}, TrayAction::None},
      {{K::Click, B::Right, S::Down}, TrayAction::None},
      {{K::Click, B::Middle, S::Up}, TrayAction::None},
      {{K::DoubleClick, B::Left, S::None}, TrayAction::None},
      {{K::Enter, B::None, S::None}, TrayAction::None},
      {{K::Move, B::None, S::None}, TrayAction::None},
      {{K::Leave, B::None, S::None}, TrayAction::None},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(action_for_tray_event(cases[i].first), cases[i].second) << "case " << i;
}

// The red byte of a single opaque pixel holds the marker, which lets a test tell which frame it
// received.
RgbaFrame frame_with_marker(std::uint8_t marker) { return RgbaFrame{1, 1, {marker, 0, 0, 255}}; }

class FakeFrames final : public FrameSource {
 public:
  std::map<std::string, std::string> failing;  // file name -> error
  std::vector<std::string> requested;

  Result<RgbaFrame> load(const std::string& file_name) override {
    requested.push_back(file_name);
    if (auto it = failing.find(file_name); it != failing.end()) return Error{it->second};
    // The digit in the name becomes the marker: "f5.png" gives '5' - '0' = 5. This works for
    // single-digit frame numbers only.
    return frame_with_marker(static_cast<std::uint8_t>(file_name[1] - '0'));
  }
};

TEST(TrayFrames, LoadsEightFramesInOrder) {
  FakeFrames source;
  auto frames = load_tray_frames(source);
  ASSERT_TRUE(frames.ok());
  ASSERT_EQ(frames.value().size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frames.value()[static_cast<std::size_t>(i)].pixels[0], i);
  EXPECT_EQ(source.requested, (std::vector<std::string>{"f0.png", "f1.png", "f2.png", "f3.png", "f4.png",
                                                        "f5.png", "f6.png", "f7.png"}));
}

// Two files are set to fail, with different messages. Going on after f5 would show as a seventh
// request or as the wrong error text.
TEST(TrayFrames, FirstFailureStopsTheLoad) {
  FakeFrames source;
  source.failing["f5.png"] = "f5.png : fichier introuvable";
  source.failing["f6.png"] = "f6.png : ne doit pas \u00eatre lu";
  auto frames = load_tray_frames(source);
  ASSERT_FALSE(frames.ok());
  EXPECT_EQ(frames.error().message, "f5.png : fichier introuvable");
  EXPECT_EQ(source.requested.size(), 6u);
  EXPECT_EQ(source.requested.back(), "f5.png");
}

TEST(TrayFrames, DisabledMessage) {
  EXPECT_EQ(tray_animation_disabled_line("f5.png : introuvable"),
            "[Lumenwick] Animation ic\u00f4ne tray d\u00e9sactiv\u00e9e (chargement frames \u00e9chou\u00e9) "
            ": f5.png : introuvable");
}

TEST(TraySchedule, NextFrameWrapsAfterSeven) {
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(next_tray_frame(i), expected[i]);
}

TEST(TraySchedule, LoopPostsEachFrameThenSleepsOnePeriod) {
  std::vector<RgbaFrame> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(frame_with_marker(static_cast<std::uint8_t>(i)));

  std::vector<std::string> log;
  int sleeps = 0;
  // The loop has no end of its own here, so the sleep callback is what stops it.
  run_tray_animation(
      frames, [&](RgbaFrame frame) { log.push_back("post " + std::to_string(frame.pixels[0])); },
      [&](std::chrono::milliseconds period) {
        log.push_back("sleep " + std::to_string(period.count()));
        // True for the first nine sleeps and false on the tenth, which gives ten posts and ten
        // sleeps.
        return ++sleeps < 10;
      });

  std::vector<std::string> expected;
  // Ten rounds pass the end of the eight frames: round 8 posts frame 0 again and round 9 posts
  // frame 1.
  for (int i = 0; i < 10; ++i) {
    expected.push_back("post " + std::to_string(i % 8));
    expected.push_back("sleep 225");
  }
  EXPECT_EQ(log, expected);  // ... f6, f7, then f0 again one period after f7
}

TEST(TraySchedule, PostedFrameIsACopy) {
  std::vector<RgbaFrame> frames(8, frame_with_marker(7));
  RgbaFrame kept;
  // The sleep callback refuses at once, so just the first frame is posted and kept.
  run_tray_animation(
      frames, [&](RgbaFrame frame) { kept = std::move(frame); },
      [](std::chrono::milliseconds) { return false; });
  // Changing the received pixels would also change frames[0] if the callback had been given shared
  // storage.
  kept.pixels[0] = 99;
  EXPECT_EQ(frames[0].pixels[0], 7);
}

}  // namespace
}  // namespace lumenwick
