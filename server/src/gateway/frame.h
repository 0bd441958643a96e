#pragma once
// An event as it leaves for the connections: its bytes for the wire, made once and shared by
// every connection it goes to. The transport decides the framing (net/ws_frames.h).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lw::gateway {

// Bytes ready for the wire; `text()` is the payload the frame carries (tests and fakes read it).
struct OutFrame {
  std::string wire;
  std::size_t payload_at = 0;
  std::string_view text() const { return std::string_view(wire).substr(payload_at); }
};
using Frame = std::shared_ptr<const OutFrame>;

// Frames an event's text for the wire.
using Framer = Frame (*)(std::string_view text);

}  // namespace lw::gateway
