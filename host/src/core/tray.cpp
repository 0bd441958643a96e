/*
 * Maps tray menu items and clicks to actions, and loads and plays the icon animation. Loading,
 * posting and sleeping are supplied by the caller, so the logic here touches no tray itself.
 */
#include "tray.h"

namespace lumenwick {

TrayAction action_for_menu_item(std::string_view id) {
  if (id == "show") return TrayAction::ShowWindow;
  if (id == "quit") return TrayAction::Quit;
  return TrayAction::None;
}

TrayAction action_for_tray_event(const TrayEvent& event) {
  // Press and release of the left button both count, as the tray hosts differ on which they send.
  if (event.kind == TrayEventKind::Click && event.button == MouseButton::Left) return TrayAction::ShowWindow;
  return TrayAction::None;
}

std::string tray_frame_file_name(int index) { return "f" + std::to_string(index) + ".png"; }

// Wraps to 0 after the last of the kTrayFrameCount frames.
int next_tray_frame(int index) { return (index + 1) % kTrayFrameCount; }

Result<std::vector<RgbaFrame>> load_tray_frames(FrameSource& source) {
  std::vector<RgbaFrame> frames;
  frames.reserve(kTrayFrameCount);
  for (int i = 0; i < kTrayFrameCount; ++i) {
    auto frame = source.load(tray_frame_file_name(i));
    // One missing frame fails the whole load, so a successful result holds the full set in index
    // order.
    if (!frame) return frame.error();
    frames.push_back(std::move(frame).value());
  }
  return frames;
}

std::string tray_animation_disabled_line(std::string_view error) {
  return "[Lumenwick] Animation ic\u00f4ne tray d\u00e9sactiv\u00e9e (chargement frames \u00e9chou\u00e9) "
         ": " +
         std::string(error);
}

void run_tray_animation(const std::vector<RgbaFrame>& frames, const std::function<void(RgbaFrame)>& post,
                        const std::function<bool(std::chrono::milliseconds)>& sleep) {
  // An empty list would make the index invalid and the modulo below divide by zero.
  if (frames.empty()) return;
  int index = 0;
  for (;;) {
    post(frames[static_cast<std::size_t>(index)]);
    // A false return from `sleep` is the only way out of the loop. The first frame is posted
    // before any wait.
    if (!sleep(kTrayFramePeriod)) return;
    // Wraps on the size of the list given, not on kTrayFrameCount, so a shorter or longer set also
    // plays in full.
    index = (index + 1) % static_cast<int>(frames.size());
  }
}

}  // namespace lumenwick
