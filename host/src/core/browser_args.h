#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenwick {

inline constexpr std::string_view kBaseBrowserArguments =
    "--use-fake-ui-for-media-stream --enable-features=WebRTC-H264WithOpenH264FFmpeg";
inline constexpr std::string_view kFakeDeviceArgument = " --use-fake-device-for-media-stream";
inline constexpr std::string_view kNoSandboxArgument = "--no-sandbox";
// A window hidden to the tray must keep the page's timers (gateway heartbeat) on time: without
// this the engine wakes hidden pages once a minute after five minutes.
inline constexpr std::string_view kKeepHiddenTimersArgument = "--disable-features=IntensiveWakeUpThrottling";

enum class RunningAs { User, Root };

struct BrowserArguments {
  // Value written to WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS.
  std::string webview_arguments;
  // Value for QTWEBENGINE_CHROMIUM_FLAGS: any existing flags, then ours.
  std::string engine_flags;
};

// `fake_media` is the raw value of LUMENWICK_FAKE_MEDIA (nullopt when unset);
// `existing_engine_flags` is the inherited QTWEBENGINE_CHROMIUM_FLAGS.
BrowserArguments compute_browser_arguments(std::optional<std::string_view> fake_media, RunningAs running_as,
                                           std::optional<std::string_view> existing_engine_flags);

}  // namespace lumenwick
