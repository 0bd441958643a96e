#pragma once
// Limits of the gateway's WebSocket connections, as the options set them.
#include <cstddef>

namespace lw::net {

struct WsLimits {
  std::size_t max_frame_bytes = 64 * 1024;  // larger client frames are dropped
  std::size_t max_queue_frames = 4096;      // a client this far behind is dropped
  std::size_t max_queue_bytes = 8 * 1024 * 1024;
  int idle_timeout_s = 150;               // heartbeats come every 30 s, 60 s when throttled
  std::size_t max_sockets_per_user = 16;  // every tab, window and device of one account
};

}  // namespace lw::net
