/*
 * Splits a multipart/form-data body into parts while it arrives, without holding it whole. feed
 * adds bytes to m_pending and repeats step, which goes from the preamble to a delimiter, then
 * headers, then data, and back to the next delimiter until the closing one. The handler gets
 * begin_part, part_data as often as needed, then end_part for a finished part. When feed returns
 * false, either the body is malformed, which sets m_malformed, or the handler stopped it.
 */
#include "features/uploads/multipart.h"

#include "util/text.h"

namespace lw::api::uploads {

namespace {
// A header block is buffered whole before it is parsed, so this bounds the memory it can take.
constexpr std::size_t k_header_block_limit = 8 * 1024;

// The value of `key` among "; key=value" parameters (quoted or not), backslash escapes undone.
std::optional<std::string> parameter(std::string_view text, std::string_view key) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Whatever precedes the first semicolon is skipped. Quoted values are consumed to their
    // closing quote, so a semicolon inside one does not split it. `key` must be lower-case, and
    // the first match wins.
    auto semi = text.find(';', i);
    if (semi == std::string_view::npos) return std::nullopt;
    i = semi + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    auto eq = text.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    auto name = ascii_lower(trim(text.substr(i, eq - i)));
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      // Without a closing quote this ends one past the text, and the loop condition then stops the
      // search.
      ++i;
    } else {
      auto end = text.find(';', i);
      value = trim(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? text.size() : end;
    }
    if (name == key) return value;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> form_boundary(std::string_view content_type) {
  auto semi = content_type.find(';');
  if (ascii_lower(trim(content_type.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto b = parameter(content_type, "boundary");
  // 70 characters is the longest boundary that the MIME standard allows.
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  return b;
}

std::optional<PartHead> parse_disposition(std::string_view value) {
  auto semi = value.find(';');
  if (ascii_lower(trim(value.substr(0, semi))) != "form-data") return std::nullopt;
  auto name = parameter(value, "name");
  if (!name) return std::nullopt;
  // A missing filename stays an empty optional, distinct from filename="", which gives an empty
  // string.
  PartHead head{*name, parameter(value, "filename")};
  // The extended form, when sent, is the exact name.
  if (auto ext = parameter(value, "filename*")) {
    // Accepted with an empty language tag: UTF-8''%C3%A9.txt gives "é.txt". Any other charset or a
    // failed decoding leaves the plain filename in place.
    auto quote = ext->find("''");
    if (quote != std::string::npos && ascii_lower(ext->substr(0, quote)) == "utf-8")
      if (auto decoded = percent_decode(ext->substr(quote + 2))) head.filename = *decoded;
  }
  return head;
}

MultipartReader::MultipartReader(std::string boundary, Handler& handler)
    : m_delimiter("\r\n--" + boundary), m_handler(handler) {
  // The first delimiter may open the body, without the line break before it.
  m_pending = "\r\n";
}

bool MultipartReader::fail() {
  m_malformed = true;
  return false;
}

bool MultipartReader::feed(std::string_view bytes) {
  // Bytes after the closing delimiter are ignored.
  if (m_state == State::Done) return true;
  m_pending.append(bytes);
  for (;;) {
    auto before = m_pending.size();
    auto state = m_state;
    if (!step()) return false;
    if (m_state == State::Done) {
      m_pending.clear();
      return true;
    }
    // A step that neither consumed bytes nor changed state cannot get further with what is
    // buffered.
    if (m_pending.size() == before && m_state == state) return true;  // needs more bytes
  }
}

bool MultipartReader::step() {
  switch (m_state) {
    case State::Preamble:
    case State::Data: {
      auto at = m_pending.find(m_delimiter);
      bool data = m_state == State::Data;
      if (at == std::string::npos) {
        // Keep what could be the start of a delimiter; the rest is content.
        auto keep = std::min(m_pending.size(), m_delimiter.size() - 1);
        // With boundary "abc" the delimiter has 7 bytes, so of 100 pending bytes 94 go out and 6
        // stay, in case they begin a delimiter that the next piece completes.
        auto out = m_pending.size() - keep;
        if (out == 0) return true;
        // The view points into m_pending and is invalid after the erase below, so the handler must
        // use or copy the bytes before it returns.
        if (data && !m_handler.part_data(std::string_view(m_pending).substr(0, out))) return false;
        m_pending.erase(0, out);
        return true;
      }
      // An empty part gets no part_data but still its end_part. In the preamble no part is open,
      // so neither is called.
      if (data && at > 0 && !m_handler.part_data(std::string_view(m_pending).substr(0, at))) return false;
      if (data && !m_handler.end_part()) return false;
      m_pending.erase(0, at + m_delimiter.size());
      m_state = State::AfterDelimiter;
      return true;
    }
    case State::AfterDelimiter: {
      // Two bytes are needed to tell the closing "--" from a delimiter that opens another part.
      if (m_pending.size() < 2) return true;
      if (m_pending.compare(0, 2, "--") == 0) {
        m_state = State::Done;
        return true;
      }
      // Transport padding (spaces, tabs) may follow a delimiter before its line break.
      auto eol = m_pending.find("\r\n");
      // The limit keeps a line break that never comes from growing the buffer.
      if (eol == std::string::npos) return m_pending.size() > 256 ? fail() : true;
      for (std::size_t i = 0; i < eol; ++i)
        if (m_pending[i] != ' ' && m_pending[i] != '\t') return fail();
      m_pending.erase(0, eol + 2);
      m_state = State::Headers;
      return true;
    }
    case State::Headers: {
      // Every part names its field, so a part without header lines is malformed.
      if (m_pending.size() >= 2 && m_pending.compare(0, 2, "\r\n") == 0) return fail();
      auto end = m_pending.find("\r\n\r\n");
      std::string_view block(m_pending);
      if (end == std::string::npos) return m_pending.size() > k_header_block_limit ? fail() : true;
      // Tested here as well, because an oversized block may arrive complete in a single piece.
      if (end > k_header_block_limit) return fail();
      std::optional<PartHead> head;
      std::string declared;
      std::size_t i = 0;
      block = block.substr(0, end);
      for (;;) {
        auto eol = block.find("\r\n", i);
        auto line = block.substr(i, eol == std::string_view::npos ? std::string_view::npos : eol - i);
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
          auto name = ascii_lower(trim(line.substr(0, colon)));
          // When a header is repeated the last one wins, even if it cannot be parsed and so
          // empties `head`.
          if (name == "content-disposition") head = parse_disposition(line.substr(colon + 1));
          if (name == "content-type") declared = ascii_lower(trim(line.substr(colon + 1)));
        }
        if (eol == std::string_view::npos) break;
        i = eol + 2;
      }
      if (!head) return fail();
      head->content_type = std::move(declared);
      // `block` views m_pending, so this waits until everything needed has been copied into
      // `head`.
      m_pending.erase(0, end + 4);
      m_state = State::Data;
      return m_handler.begin_part(*head);
    }
    case State::Done:
      return true;
  }
  return true;
}

}  // namespace lw::api::uploads
