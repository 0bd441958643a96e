/*
 * Appends JSON to the caller's string as the calls come, with no tree in between. Each value or
 * key first passes through before_value, which decides on the comma from the state of the
 * innermost open container. Nesting is not checked, so the caller has to pair every begin with its
 * end and give each key one value. Strings are escaped and their UTF-8 checked in the same pass.
 */
#include "util/json_writer.h"

namespace lw {

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at `i` (overlong forms, surrogates and code points past
// U+10FFFF are not), or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    if (i + k >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return b >= lo && b <= hi;
  };
  // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  // After E0, a second byte below A0 would encode a code point under U+0800, which fits in two
  // bytes.
  if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  // After ED, a second byte above 9F would give a surrogate, U+D800 to U+DFFF.
  if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the bytes that need no escaping
  std::size_t i = 0;
  // Copies the pending bytes from run up to i in one append. It has to come before any replacement
  // text, and run must then move past the byte replaced, or that byte would be written as well.
  auto flush = [&] { out.append(s.data() + run, i - run); };
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      if (auto n = sequence_length(s, i)) {
        i += n;
        continue;
      }
      flush();
      out += "\xEF\xBF\xBD";
      // Only the one bad byte is skipped, so reading resumes at the next: C3 followed by "(" gives
      // U+FFFD and then "(".
      run = ++i;
      continue;
    }
    flush();
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out += k_hex[b >> 4];
        out += k_hex[b & 0xF];
    }
    run = ++i;
  }
  flush();
  out += '"';
}

// A value right after its key takes no comma, as the key has already placed it. Otherwise a comma
// goes before everything but the container's first entry. In {"a":1,"b":2}, key("b") writes the
// comma and number(2) writes none. At the top level m_filled is empty and nothing is added.
void JsonWriter::before_value() {
  if (m_after_key) {
    m_after_key = false;
    return;
  }
  if (!m_filled.empty()) {
    if (m_filled.back()) m_out += ',';
    m_filled.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  m_out += '{';
  m_filled.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  m_out += '}';
  // Needs an open container, since pop_back on an empty vector is undefined. The parent was
  // already marked as filled when this one began.
  m_filled.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  m_out += '[';
  m_filled.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  m_out += ']';
  m_filled.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  m_out += '"';
  m_out += name;
  m_out += "\":";
  // Set after before_value, which would otherwise clear it at once and let the value write a comma
  // after the colon.
  m_after_key = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(m_out, text);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t n) {
  before_value();
  m_out += std::to_string(n);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
  before_value();
  m_out += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  m_out += "null";
  return *this;
}

// The text is copied unchecked and counts as one value for the commas, so it must be exactly one
// complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  m_out += json;
  return *this;
}

}  // namespace lw
