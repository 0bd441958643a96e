#pragma once

#include <string>
#include <string_view>

namespace lumenwick {

inline constexpr std::string_view kBridgeName = "__LUMENWICK_HOST__";
// Name of the one object published on the web channel.
inline constexpr std::string_view kOpenerObjectName = "lumenwickOpener";

struct BridgeSettings {
  std::string service_origin;
  std::string version;
  std::string platform;
};

// Injected at document creation in the page's world: the frozen host bridge, the link
// interception and own-origin fetch. The bridge reaches the host only through an event
// that the channel script hears.
std::string host_page_script(const BridgeSettings& settings);

// Injected in the host's isolated world, the only one with the web channel; wraps the channel
// client library `web_channel_js` and hands the addresses it hears to the opener object.
std::string host_channel_script(std::string_view web_channel_js);

// Notification daemons may read markup: the text is shown as typed.
std::string escape_notification_text(std::string_view text);

}  // namespace lumenwick
