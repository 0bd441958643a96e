#pragma once

#include "result.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenwick {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTooltip = "Lumenwick";

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
};

// In display order.
inline constexpr std::array<TrayMenuItem, 2> kTrayMenu{{
    {"show", "Afficher"},
    {"quit", "Quitter Lumenwick"},
}};

enum class TrayAction { None, ShowWindow, Quit };

TrayAction action_for_menu_item(std::string_view id);

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { None, Left, Right, Middle };
enum class ButtonState { None, Down, Up };

struct TrayEvent {
  TrayEventKind kind;
  MouseButton button = MouseButton::None;
  ButtonState state = ButtonState::None;
};

TrayAction action_for_tray_event(const TrayEvent& event);

// Animation frames, decoded once and kept in order f0..f7.
inline constexpr int kTrayFrameCount = 8;
inline constexpr std::chrono::milliseconds kTrayFramePeriod{225};

struct RgbaFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, RGBA
};

std::string tray_frame_file_name(int index);
int next_tray_frame(int index);

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Reads and decodes one frame file ("f3.png"); the error names what failed.
  virtual Result<RgbaFrame> load(const std::string& file_name) = 0;
};

// All eight frames, or the first failure; frames loaded before it are dropped.
Result<std::vector<RgbaFrame>> load_tray_frames(FrameSource& source);

std::string tray_animation_disabled_line(std::string_view error);

// Runs the animation: post a copy of the current frame, sleep one period, advance.
// `sleep` returns false when the loop must end (the process is going away).
void run_tray_animation(const std::vector<RgbaFrame>& frames, const std::function<void(RgbaFrame)>& post,
                        const std::function<bool(std::chrono::milliseconds)>& sleep);

}  // namespace lumenwick
