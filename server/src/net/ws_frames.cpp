/*
 * Builds the server's WebSocket frames, computes the handshake key, and parses client frames from
 * a byte stream cut at arbitrary points. `FrameReader::feed` alternates between two states: it
 * gathers a header, which `parse_header` checks and turns into state, then unmasks payload until
 * `finish_frame` closes the frame and may report an item. That state lives in the members, so a
 * frame can span many calls. After a violation the reader stays failed and swallows its input.
 */
#include "net/ws_frames.h"

#include <openssl/evp.h>

#include <algorithm>

#include "util/text.h"

namespace lw::net::ws {

namespace {

// A buffer grown by one huge message is given back before the next one.
constexpr std::size_t k_keep_capacity = 16 * 1024;

// The first byte sets the final-fragment bit. Lengths up to 125 fit the second byte; 126 and 127
// there announce a 16-bit or 64-bit big-endian length, so 300 is written as 126, 0x01, 0x2C.
void put_header(std::string& out, Opcode op, std::size_t len) {
  out.push_back(static_cast<char>(0x80 | op));
  if (len < 126) {
    out.push_back(static_cast<char>(len));
  } else if (len <= 0xFFFF) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(len >> 8));
    out.push_back(static_cast<char>(len & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((std::uint64_t(len) >> shift) & 0xFF));
  }
}

}  // namespace

Frame encode(Opcode op, std::string_view payload) {
  auto f = std::make_shared<OutFrame>();
  // Ten bytes is the longest header written here: two, plus a 64-bit length.
  f->wire.reserve(payload.size() + 10);
  put_header(f->wire, op, payload.size());
  f->payload_at = f->wire.size();
  f->wire.append(payload);
  return f;
}

Frame encode_text(std::string_view payload) { return encode(Text, payload); }

Frame encode_close(std::uint16_t code) {
  const char body[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return encode(Close, std::string_view(body, 2));
}

Frame raw(std::string bytes) {
  auto f = std::make_shared<OutFrame>();
  f->wire = std::move(bytes);
  // Marks the frame as having no payload part.
  f->payload_at = f->wire.size();
  return f;
}

std::string accept_key(std::string_view client_key) {
  static constexpr std::string_view guid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::string joined(client_key);
  joined.append(guid);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  EVP_Digest(joined.data(), joined.size(), digest, &digest_len, EVP_sha1(), nullptr);
  // A SHA-1 digest of 20 bytes becomes 28 characters plus the terminating zero that
  // EVP_EncodeBlock writes.
  unsigned char encoded[64];
  int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_len));
  return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
}

bool valid_client_key(std::string_view key) {
  // Sixteen bytes encode to 22 significant characters and two of padding.
  if (key.size() != 24 || key.substr(22) != "==") return false;
  return std::all_of(key.begin(), key.begin() + 22, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  });
}

// Returns its argument so that `feed` can fail and report the input as consumed in one statement.
std::size_t FrameReader::fail(std::size_t consumed) {
  m_failed = true;
  m_message.clear();
  m_message.shrink_to_fit();
  return consumed;
}

// Needs a complete header in `m_head`. False means a protocol violation, which the caller turns
// into `fail`.
bool FrameReader::parse_header(std::optional<Incoming>& out) {
  const std::uint8_t b0 = m_head[0], b1 = m_head[1];
  m_fin = (b0 & 0x80) != 0;
  m_op = b0 & 0x0F;
  if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) return false;  // no extensions; clients must mask
  const bool control = (m_op & 0x08) != 0;
  if (m_op != Continuation && m_op != Text && m_op != Binary && m_op != Close && m_op != Ping && m_op != Pong)
    return false;

  std::uint64_t len = b1 & 0x7F;
  std::size_t at = 2;
  if (len == 126) {
    len = (std::uint64_t(m_head[2]) << 8) | m_head[3];
    at = 4;
  } else if (len == 127) {
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | m_head[2 + i];
    if (len >> 63) return false;
    at = 10;
  }
  std::copy_n(m_head.begin() + static_cast<std::ptrdiff_t>(at), 4, m_mask.begin());
  m_remaining = len;
  m_mask_pos = 0;

  if (control) {
    // Control frames may arrive between the fragments of a message, so they have their own buffer
    // and leave the message state alone.
    if (!m_fin || len > 125) return false;
    m_control.clear();
  } else if (m_op == Continuation) {
    // A continuation needs an open message, and a new message may not start inside one.
    if (!m_in_message) return false;
  } else {
    if (m_in_message) return false;
    m_in_message = true;
    m_message_text = m_op == Text;
    m_message_dropped = !m_message_text;  // binary frames are never kept
    m_message.clear();
    if (m_message.capacity() > k_keep_capacity) m_message.shrink_to_fit();
  }
  // Judged from the announced length, before the payload is stored: with a limit of 100, fragments
  // of 60 and 50 bytes drop the message at the second header. It stays dropped until its last
  // fragment.
  if (!control && !m_message_dropped && m_message.size() + len > m_max) {
    m_message_dropped = true;
    m_message.clear();
    m_message.shrink_to_fit();
  }
  m_in_payload = true;
  // An empty frame has no payload byte to bring `feed` to its end, so it is finished here.
  if (m_remaining == 0) finish_frame(out);
  return true;
}

void FrameReader::finish_frame(std::optional<Incoming>& out) {
  m_in_payload = false;
  switch (m_op) {
    case Ping:
      out = Incoming{Incoming::Kind::Ping, m_control};
      return;
    case Pong:
      out = Incoming{Incoming::Kind::Pong, {}};
      return;
    case Close: {
      std::uint16_t code = Normal;
      // A close body is empty or starts with a two-byte code; a single byte is a violation. An
      // empty one is reported as `Normal`.
      if (m_control.size() == 1) {
        fail(0);
        return;
      }
      if (m_control.size() >= 2)
        code = static_cast<std::uint16_t>((std::uint8_t(m_control[0]) << 8) | std::uint8_t(m_control[1]));
      out = Incoming{Incoming::Kind::Close, {}, code};
      return;
    }
    default:
      break;
  }
  // More fragments follow: keep the message open and report nothing yet.
  if (!m_fin) return;
  m_in_message = false;
  if (m_message_dropped || !utf8_length(m_message)) {
    m_message.clear();
    out = Incoming{Incoming::Kind::Rejected, {}};
    return;
  }
  // The payload is a view into `m_message`, so the caller must use it before feeding again.
  out = Incoming{Incoming::Kind::Text, m_message};
}

std::size_t FrameReader::feed(const std::uint8_t* data, std::size_t size, std::optional<Incoming>& out) {
  out.reset();
  if (m_failed) return size;
  std::size_t used = 0;
  while (used < size) {
    if (!m_in_payload) {
      // Adds input to `m_head` until it holds `need` bytes; false means the input ran out, and the
      // next call resumes from `m_head_have`.
      auto gather = [&](std::size_t need) {
        const std::size_t take = std::min(need - m_head_have, size - used);
        std::copy_n(data + used, take, m_head.begin() + static_cast<std::ptrdiff_t>(m_head_have));
        m_head_have += take;
        used += take;
        return m_head_have == need;
      };
      if (m_head_have < 2) {
        if (!gather(2)) continue;
        if ((m_head[1] & 0x80) == 0) return fail(size);  // clients must mask
      }
      // The first two bytes say how long the rest of the header is.
      const std::uint8_t len7 = m_head[1] & 0x7F;
      // With the four mask bytes, a header takes 6, 8 or 14 bytes in all, the last being the size
      // of `m_head`.
      if (!gather(2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + 4)) continue;
      m_head_have = 0;
      if (!parse_header(out)) return fail(size);
      if (m_failed) return size;
      if (out) return used;
      continue;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, size - used));
    const bool control = (m_op & 0x08) != 0;
    // A dropped message has no sink: its bytes are counted off but not stored.
    std::string* sink = control ? &m_control : (m_message_dropped ? nullptr : &m_message);
    if (sink) {
      const std::size_t start = sink->size();
      sink->resize(start + take);
      for (std::size_t i = 0; i < take; ++i)
        (*sink)[start + i] = static_cast<char>(data[used + i] ^ m_mask[(m_mask_pos + i) & 3]);
    }
    // The mask position carries over between calls, so a payload split anywhere still meets the
    // right mask byte.
    m_mask_pos += take;
    m_remaining -= take;
    used += take;
    if (m_remaining == 0) {
      finish_frame(out);
      if (m_failed) return size;
      // Stops after one item even if input remains; the caller feeds the rest again.
      if (out) return used;
    }
  }
  return used;
}

}  // namespace lw::net::ws
