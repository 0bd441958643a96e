/*
 * Builds two flag strings for browser engines. The webview string is completed first, because the
 * engine string is the inherited flags followed by a copy of it and further switches.
 */
#include "browser_args.h"

namespace lumenwick {

BrowserArguments compute_browser_arguments(std::optional<std::string_view> fake_media, RunningAs running_as,
                                           std::optional<std::string_view> existing_engine_flags) {
  BrowserArguments result;
  result.webview_arguments = std::string(kBaseBrowserArguments);
  // The constant brings its own leading space, so no separator is added. Only the exact value "1"
  // counts; "true" leaves the real devices in use.
  if (fake_media && *fake_media == "1") result.webview_arguments += kFakeDeviceArgument;

  if (existing_engine_flags && !existing_engine_flags->empty()) {
    result.engine_flags = std::string(*existing_engine_flags);
    result.engine_flags += ' ';
  }
  result.engine_flags += result.webview_arguments;
  result.engine_flags += ' ';
  result.engine_flags += kKeepHiddenTimersArgument;
  // The engine's sandbox refuses to start as root; only then is it turned off.
  if (running_as == RunningAs::Root) {
    result.engine_flags += ' ';
    result.engine_flags += kNoSandboxArgument;
  }
  return result;
}

}  // namespace lumenwick
