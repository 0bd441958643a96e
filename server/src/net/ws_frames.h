#pragma once
// WebSocket framing (RFC 6455) as the gateway speaks it after the upgrade: frames to clients are
// encoded once per event and shared by every connection; frames from clients are read by a
// streaming parser that keeps no more than one message, never a whole oversize one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/frame.h"

namespace lw::net::ws {

using gateway::Frame;
using gateway::OutFrame;

enum Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

enum CloseCode : std::uint16_t {
  Normal = 1000,
  GoingAway = 1001,
  ProtocolError = 1002,
  TooBig = 1009,
};

// An unmasked, unfragmented server frame.
Frame encode(Opcode op, std::string_view payload);
Frame encode_text(std::string_view payload);
Frame encode_close(std::uint16_t code);
// Raw bytes sent as they are (the upgrade's answer goes through the same queue).
Frame raw(std::string bytes);

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string accept_key(std::string_view client_key);
// A well-formed Sec-WebSocket-Key: base64 of 16 bytes.
bool valid_client_key(std::string_view key);

// What one complete client message or control frame was.
struct Incoming {
  enum class Kind {
    Text,      // a whole text message, valid UTF-8, within the size limit
    Rejected,  // binary, oversize or not UTF-8: dropped, counted as abuse
    Ping,
    Pong,
    Close,
  };
  Kind kind;
  std::string_view payload;  // Text, Ping: the bytes; valid until the next feed()
  std::uint16_t close_code = 0;
};

// Reads client frames from a byte stream in pieces of any size. Messages over `max_message`
// bytes are skipped as they arrive rather than stored.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_message) : m_max(max_message) {}

  // Consumes bytes up to the end of the next complete item and reports it in `out`. Returns the
  // bytes consumed; `out` is set when an item is complete. A protocol violation sets `failed()`
  // and consumes everything: the connection must be closed.
  std::size_t feed(const std::uint8_t* data, std::size_t size, std::optional<Incoming>& out);

  bool failed() const { return m_failed; }
  // Memory kept between reads; released when a large message is done.
  std::size_t retained() const { return m_message.capacity(); }

 private:
  std::size_t fail(std::size_t consumed);
  bool parse_header(std::optional<Incoming>& out);
  void finish_frame(std::optional<Incoming>& out);

  std::size_t m_max;
  bool m_failed = false;

  std::array<std::uint8_t, 14> m_head{};
  std::size_t m_head_have = 0;
  bool m_in_payload = false;

  bool m_fin = false;
  std::uint8_t m_op = 0;
  std::array<std::uint8_t, 4> m_mask{};
  std::uint64_t m_remaining = 0;
  std::uint64_t m_mask_pos = 0;

  // The data message being assembled across fragments.
  bool m_in_message = false;
  bool m_message_text = false;
  bool m_message_dropped = false;
  std::string m_message;
  // The control frame being read (125 bytes at most).
  std::string m_control;
};

}  // namespace lw::net::ws
