/*
 * Converts the main window's state to JSON text and back, and works out from a saved state how the
 * window should open. Parsing is all or nothing: one missing, mistyped or out-of-range member
 * discards the whole state. The resulting nullopt can go straight to plan_window_restore, which
 * then answers with the initial size and no position. With a saved state, it tests the position
 * using the clamped size, so the rectangle checked is the one the plan describes.
 */
#include "window_state.h"

#include "identity.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumenwick {

namespace {

// Bounds every number that int_member accepts to plus or minus 1,000,000, which keeps its cast to
// int lossless.
constexpr int kMaxCoordinate = 1'000'000;
constexpr int kGrabWidth = 64;  // a title bar this wide is enough to drag the window back
constexpr int kGrabHeight = 24;

// A number written as 800.0 is a float to the JSON library, so it gives nullopt just like a
// missing member.
std::optional<int> int_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < -kMaxCoordinate || value > kMaxCoordinate) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> bool_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::string serialise_window_state(const WindowState& state) {
  nlohmann::json window = {
      {"x", state.geometry.x},         {"y", state.geometry.y},
      {"width", state.geometry.width}, {"height", state.geometry.height},
      {"maximized", state.maximized},  {"fullscreen", state.fullscreen},
      {"visible", state.visible},      {"decorations", state.decorations},
  };
  nlohmann::json root;
  root[std::string(identity::kMainWindowLabel)] = window;
  return root.dump(2) + "\n";
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value, so a damaged file ends in
  // nullopt instead of a throw.
  auto root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto it = root.find(std::string(identity::kMainWindowLabel));
  if (it == root.end() || !it->is_object()) return std::nullopt;
  const auto& window = *it;

  auto x = int_member(window, "x");
  auto y = int_member(window, "y");
  auto width = int_member(window, "width");
  auto height = int_member(window, "height");
  auto maximized = bool_member(window, "maximized");
  auto fullscreen = bool_member(window, "fullscreen");
  auto visible = bool_member(window, "visible");
  auto decorations = bool_member(window, "decorations");
  if (!x || !y || !width || !height || !maximized || !fullscreen || !visible || !decorations)
    return std::nullopt;
  // x and y may be negative, as on a screen left of or above the primary one, but a size must be
  // positive.
  if (*width <= 0 || *height <= 0) return std::nullopt;

  WindowState state;
  state.geometry = Rect{*x, *y, *width, *height};
  state.maximized = *maximized;
  state.fullscreen = *fullscreen;
  state.visible = *visible;
  state.decorations = *decorations;
  return state;
}

bool is_on_some_screen(const Rect& window, std::span<const Rect> screens) {
  // The edges are summed as long long because x + width could overflow an int for extreme
  // rectangles.
  const long long strip_left = window.x;
  const long long strip_right = static_cast<long long>(window.x) + window.width;
  const long long strip_top = window.y;
  // Only the top 24 pixels count. On a 1080-high screen at y 0, a window at y 1060 has a strip
  // from 1060 to 1084, of which 20 pixels are visible, so it fails; at y 1056 all 24 are visible.
  const long long strip_bottom = static_cast<long long>(window.y) + std::min(window.height, kGrabHeight);
  for (const auto& screen : screens) {
    long long left = std::max<long long>(strip_left, screen.x);
    long long right = std::min<long long>(strip_right, static_cast<long long>(screen.x) + screen.width);
    long long top = std::max<long long>(strip_top, screen.y);
    long long bottom = std::min<long long>(strip_bottom, static_cast<long long>(screen.y) + screen.height);
    // The overlap is negative when the two are apart. Taking the smaller of the grab size and the
    // window's own size lets a tiny window pass if its whole strip is inside. On a 1920-wide
    // screen at x 0, an 800-wide window at x 1856 just passes with 64 pixels; at 1857 it fails.
    if (right - left >= std::min(kGrabWidth, window.width) &&
        bottom - top >= std::min(kGrabHeight, window.height))
      return true;
  }
  // The overlap must be met on a single screen; parts on two screens are not added up. An empty
  // screen list also ends here, so the plan carries no position.
  return false;
}

RestorePlan plan_window_restore(const std::optional<WindowState>& saved, std::span<const Rect> screens) {
  RestorePlan plan{identity::kInitialWidth, identity::kInitialHeight, std::nullopt, false, false};
  if (!saved) return plan;
  plan.width = std::max(saved->geometry.width, identity::kMinimumWidth);
  plan.height = std::max(saved->geometry.height, identity::kMinimumHeight);
  plan.maximized = saved->maximized;
  plan.fullscreen = saved->fullscreen;
  Rect placed{saved->geometry.x, saved->geometry.y, plan.width, plan.height};
  if (is_on_some_screen(placed, screens)) plan.position = placed;
  return plan;
}

}  // namespace lumenwick
