// WebSocket framing: what the gateway sends, and how it reads whatever clients send.
#include <gtest/gtest.h>

#include <vector>

#include "net/ws_frames.h"

using namespace lw::gateway;
using namespace lw::net;
using namespace lw::net::ws;
using Kind = Incoming::Kind;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A client frame: masked unless told otherwise.
Bytes client_frame(std::uint8_t op, std::string_view payload, bool fin = true, bool masked = true,
                   std::uint8_t extra_bits = 0) {
  // Builds the frame byte by byte, without checking that it is legal, so the tests can also
  // produce broken ones. A final text frame starts with 0x81, and a masked one of 126 bytes
  // continues with FE 00 7E.
  Bytes out;
  out.push_back(static_cast<std::uint8_t>((fin ? 0x80 : 0) | extra_bits | op));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  const std::size_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<std::uint8_t>(mask_bit | n));
  } else if (n <= 0xFFFF) {
    out.push_back(mask_bit | 126);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    out.push_back(mask_bit | 127);
    // Writes the eight length bytes with the highest first. The value is widened to 64 bits before
    // the shift, since shifting a narrower size_t by 56 would be undefined.
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(std::uint64_t(n) >> shift));
  }
  const std::uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
  if (masked) out.insert(out.end(), key, key + 4);
  // The four key bytes repeat over the payload, i & 3 being i modulo 4. Without masking the key is
  // left out and the payload goes in unchanged.
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint8_t>(payload[i]) ^ (masked ? key[i & 3] : 0));
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Seen {
  Kind kind;
  std::string payload;
  std::uint16_t code;
};

// Everything a reader reports for `bytes` fed in pieces of `step` bytes.
std::vector<Seen> read_all(FrameReader& reader, const Bytes& bytes, std::size_t step) {
  // One call to feed may use only part of the piece and reports at most one item, so the inner
  // loop offers the rest again until the piece is used up. It relies on feed making progress: a
  // return of 0 without failure would loop forever.
  std::vector<Seen> seen;
  std::size_t at = 0;
  while (at < bytes.size() && !reader.failed()) {
    const std::size_t piece = std::min(step, bytes.size() - at);
    std::size_t used_in_piece = 0;
    while (used_in_piece < piece && !reader.failed()) {
      std::optional<Incoming> item;
      used_in_piece += reader.feed(bytes.data() + at + used_in_piece, piece - used_in_piece, item);
      // The payload is copied at once, so the results do not depend on how long the reader keeps
      // those bytes.
      if (item) seen.push_back({item->kind, std::string(item->payload), item->close_code});
    }
    at += piece;
  }
  return seen;
}

// One more than the largest 16-bit length, 65535, so a message of exactly this size needs the
// eight-byte length form.
constexpr std::size_t k_limit = 64 * 1024;

}  // namespace

TEST(WsFrames, TextFramesOfEveryLengthEncodingAreReadWholeOrByteByByte) {
  // 125 and 126 lie on either side of the first change of length form, 65535 and k_limit on either
  // side of the second. A message of exactly the limit is still accepted.
  for (std::size_t len :
       {std::size_t{0}, std::size_t{5}, std::size_t{125}, std::size_t{126}, std::size_t{65535}, k_limit}) {
    std::string text(len, 'a');
    // Cycling letters make a lost, repeated or swapped byte visible, which a run of one letter
    // would hide.
    for (std::size_t i = 0; i < len; ++i) text[i] = static_cast<char>('a' + i % 26);
    // The largest step is bigger than both frames together, so one piece yields two messages.
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1 << 20}}) {
      FrameReader reader(k_limit);
      auto seen = read_all(reader, join({client_frame(Text, text), client_frame(Text, "{}")}), step);
      ASSERT_FALSE(reader.failed()) << len << " step " << step;
      ASSERT_EQ(seen.size(), 2u) << len << " step " << step;
      EXPECT_EQ(seen[0].kind, Kind::Text);
      EXPECT_EQ(seen[0].payload, text) << len << " step " << step;
      EXPECT_EQ(seen[1].payload, "{}");
    }
  }
}

// The ping is reported before the text although it was sent after the first fragment, because the
// text is complete only when the frame with the final bit arrives. Pieces of seven bytes do not
// line up with the frames.
TEST(WsFrames, FragmentsAreJoinedAndControlFramesMayComeBetweenThem) {
  FrameReader reader(k_limit);
  auto seen =
      read_all(reader,
               join({client_frame(Text, "{\"type\":", false), client_frame(Ping, "hi"),
                     client_frame(Continuation, "\"HEARTBEAT\"", false), client_frame(Continuation, "}")}),
               7);
  ASSERT_FALSE(reader.failed());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, Kind::Ping);
  EXPECT_EQ(seen[0].payload, "hi");
  EXPECT_EQ(seen[1].kind, Kind::Text);
  EXPECT_EQ(seen[1].payload, "{\"type\":\"HEARTBEAT\"}");
}

TEST(WsFrames, OversizeBinaryAndBrokenTextAreRejectedWithoutStoppingTheStream) {
  const std::string big(k_limit + 1, 'x');
  // Each half is 32778 bytes and fits alone, but together they make 65556, over the limit of
  // 65536. The size therefore has to be counted over the whole message.
  const std::string half(k_limit / 2 + 10, 'y');
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"one frame over the limit", client_frame(Text, big)},
      {"fragments over the limit together",
       join({client_frame(Text, half, false), client_frame(Continuation, half)})},
      {"binary", client_frame(Binary, "{}")},
      {"invalid UTF-8", client_frame(Text, "{\"a\":\"\xC3\x28\"}")},
      {"surrogate in UTF-8", client_frame(Text, "\xED\xA0\x80")},
  };
  for (const auto& c : cases) {
    FrameReader reader(k_limit);
    // The "ok" frame shows that the reader skipped exactly to the end of the refused message. Only
    // two items may appear, so even a message in two fragments is reported as rejected once.
    auto seen = read_all(reader, join({c.bytes, client_frame(Text, "ok")}), 1000);
    ASSERT_FALSE(reader.failed()) << c.name;
    ASSERT_EQ(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen[0].kind, Kind::Rejected) << c.name;
    EXPECT_EQ(seen[1].kind, Kind::Text) << c.name;
    EXPECT_EQ(seen[1].payload, "ok") << c.name;
    // A skipped message is not kept in memory.
    EXPECT_LT(reader.retained(), 4096u) << c.name;
  }
}

// Unlike an oversize or binary message, these errors end the reading altogether: the reader is
// marked as failed, and read_all stops feeding it.
TEST(WsFrames, ProtocolViolationsFailTheReader) {
  // FF is the mask bit plus 127, so eight length bytes follow, beginning with 80, and then the
  // four key bytes. There is no payload, so the header alone has to cause the failure.
  Bytes huge_length = {0x81, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4};
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"unmasked", client_frame(Text, "{}", true, false)},
      {"reserved bit", client_frame(Text, "{}", true, true, 0x40)},
      {"unknown data opcode", client_frame(3, "{}")},
      {"unknown control opcode", client_frame(0xB, "")},
      {"fragmented control frame", client_frame(Ping, "a", false)},
      {"control frame over 125 bytes", client_frame(Ping, std::string(126, 'p'))},
      {"continuation without a start", client_frame(Continuation, "x")},
      {"new message inside a fragmented one",
       join({client_frame(Text, "a", false), client_frame(Text, "b")})},
      {"length with the top bit set", huge_length},
      {"close with a one-byte body", client_frame(Close, "x")},
  };
  for (const auto& c : cases) {
    FrameReader reader(k_limit);
    read_all(reader, c.bytes, 1);
    EXPECT_TRUE(reader.failed()) << c.name;
  }
}

// The code is the first two bytes of the body, high byte first: 0F A1 is 15 * 256 + 161 = 4001.
// The pong after it is still reported, so a close frame does not itself stop the reader.
TEST(WsFrames, CloseFramesCarryTheirCode) {
  FrameReader reader(k_limit);
  auto seen =
      read_all(reader, join({client_frame(Close, std::string("\x0f\xa1", 2)), client_frame(Pong, "")}), 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, Kind::Close);
  EXPECT_EQ(seen[0].code, 4001);
  EXPECT_EQ(seen[1].kind, Kind::Pong);

  FrameReader bare(k_limit);
  auto empty = read_all(bare, client_frame(Close, ""), 1);
  ASSERT_EQ(empty.size(), 1u);
  // A close without a body is legal and is reported with the code Normal, whereas a body of one
  // byte fails the reader.
  EXPECT_EQ(empty[0].code, Normal);
}

// The second byte never has its top bit set, since server frames carry no mask. At 126 bytes it
// becomes 7E with two length bytes, and at 65536 it becomes 7F with eight.
TEST(WsFrames, ServerFramesAreUnmaskedWithTheShortestLength) {
  const struct {
    std::size_t len;
    std::string header;
  } cases[] = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7d"},
      {126, std::string("\x81\x7e\x00\x7e", 4)},
      {65535, "\x81\x7e\xff\xff"},
      {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const auto& c : cases) {
    const std::string payload(c.len, 'z');
    Frame f = encode_text(payload);
    EXPECT_EQ(f->wire.substr(0, f->payload_at), c.header) << c.len;
    EXPECT_EQ(f->text(), payload);
  }
  Frame close = encode_close(GoingAway);
  // The body is just the code, 03 E9 for 1001, hence the length 2.
  EXPECT_EQ(close->wire, std::string("\x88\x02\x03\xe9", 4));
  // Raw bytes get no frame header, which the handshake reply needs because it is sent before
  // framing begins.
  EXPECT_EQ(raw("HTTP/1.1 101")->wire, "HTTP/1.1 101");
}

TEST(WsFrames, HandshakeKeys) {
  // The worked example of the protocol's definition.
  EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_TRUE(valid_client_key("dGhlIHNhbXBsZSBub25jZQ=="));
  // The second key is one character short and the third one too long. The last two have the right
  // length of 24, so they can be refused only by looking at the characters.
  for (const char* bad : {"", "dGhlIHNhbXBsZSBub25jZQ=", "dGhlIHNhbXBsZSBub25jZQ==A",
                          "dGhlIHNhbXBsZSBub25jZ!==", "dGhlIHNhbXBsZSBub25jZQ\r\n"})
    EXPECT_FALSE(valid_client_key(bad)) << bad;
}
