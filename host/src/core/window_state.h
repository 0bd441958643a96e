#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumenwick {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Geometry is the window's normal (not maximized) frame, in logical pixels.
struct WindowState {
  Rect geometry;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorations = true;
};

std::string serialise_window_state(const WindowState& state);

// nullopt for anything but a complete, well-typed state of the main window.
std::optional<WindowState> parse_window_state(std::string_view text);

// A window counts as on a screen when enough of its top strip (where the title bar is)
// lies inside that screen to grab it.
bool is_on_some_screen(const Rect& window, std::span<const Rect> screens);

struct RestorePlan {
  int width;
  int height;
  std::optional<Rect> position;  // x and y to move to; nullopt leaves placement to the system
  bool maximized;
  bool fullscreen;
};

// What to apply at start: sizes clamped to the minimum, a position only when it is on a screen.
RestorePlan plan_window_restore(const std::optional<WindowState>& saved, std::span<const Rect> screens);

}  // namespace lumenwick
