/*
 * Decodes, encodes and examines UTF-8 text, and parses percent-encoded query strings. decode_utf8
 * is the base of the Unicode part: length, case folding and the user name check all walk the text
 * with it, and stop at the first malformed sequence because it does not advance there. The
 * trimming, lower-casing and query functions work on bytes instead. Nothing here keeps state
 * between calls.
 */
#include "util/text.h"

#include <cctype>

namespace lw {

// The lead byte gives the number of continuation bytes and the top bits of the code point; each
// continuation byte adds six more. The caller must ensure that i is below text.size(), as the
// first byte is read unchecked.
long decode_utf8(std::string_view text, std::size_t& i) {
  auto c = static_cast<unsigned char>(text[i]);
  int extra = 0;
  long cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return -1;
  }
  // The last byte needed is at i + extra, so a sequence cut off by the end of the text is refused
  // before anything past it is read.
  if (i + extra >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    auto d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Smallest code point that needs 1, 2 or 3 continuation bytes; a lower one is overlong. C0 80
  // decodes to 0, below 0x80, and is refused.
  static const long min_for[] = {0, 0x80, 0x800, 0x10000};
  if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

// Does not check cp: a negative value would take the first branch and a surrogate the third, so
// callers pass only what decode_utf8 or fold_one returned.
void append_utf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

long fold_one(long cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // U+00D7 is the multiplication sign, not a letter. U+00DF, the sharp s, lies just past the range
  // and stays as it is.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  // The lower case of U+0178 is back in Latin-1, so the pairing below cannot find it.
  if (cp == 0x178) return 0xFF;
  // Latin Extended-A pairs upper/lower case as even/odd, except in two runs where it is odd/even.
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149) {
    bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    // U+0139 is odd and upper case here, so it becomes U+013A; elsewhere in the block U+0100 is
    // even and becomes U+0101.
    if (odd_upper) return (cp % 2 == 1) ? cp + 1 : cp;
    return (cp % 2 == 0) ? cp + 1 : cp;
  }
  return cp;
}

}  // namespace

std::optional<std::size_t> utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    // A failed decode leaves i in place, so the loop has to end here or it would never finish.
    if (decode_utf8(text, i) < 0) return std::nullopt;
    ++n;
  }
  return n;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    long cp = decode_utf8(text, i);
    // On malformed input the result is the folded part before it, so two different invalid names
    // could share a key.
    if (cp < 0) return out;  // callers validate UTF-8 first
    append_utf8(out, fold_one(cp));
  }
  return out;
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

bool is_hidden_code_point(long cp) {
  struct Range {
    long first, last;
  };
  static constexpr Range hidden[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},  // C0, DEL, C1
      {0x00AD, 0x00AD},                      // soft hyphen
      {0x034F, 0x034F},                      // combining grapheme joiner
      {0x061C, 0x061C},                      // Arabic letter mark
      {0x115F, 0x1160},                      // Hangul fillers
      {0x17B4, 0x17B5},                      // Khmer inherent vowels
      {0x180B, 0x180F},                      // Mongolian variation selectors, vowel separator
      {0x200B, 0x200F},                      // zero-width space, joiners, LRM, RLM
      {0x2028, 0x202E},                      // line and paragraph separators, embeddings, overrides
      {0x2060, 0x206F},                      // word joiner, invisible operators, isolates
      {0x2800, 0x2800},                      // blank Braille pattern, drawn as nothing
      {0x3164, 0x3164},                      // Hangul filler
      {0xFDD0, 0xFDEF},                      // noncharacters
      {0xFE00, 0xFE0F},                      // variation selectors
      {0xFEFF, 0xFEFF},                      // zero-width no-break space
      {0xFFA0, 0xFFA0},                      // half-width Hangul filler
      {0xFFF0, 0xFFFB},                      // interlinear annotation controls
      {0x1BCA0, 0x1BCA3},                    // shorthand format controls
      {0x1D173, 0x1D17A},                    // musical formatting controls
      {0xE0000, 0xE007F},                    // tags
      {0xE0100, 0xE01EF},                    // variation selectors supplement
  };
  // Both ends of a range are included. The table is short enough for a linear scan per code point.
  for (auto r : hidden)
    if (cp >= r.first && cp <= r.last) return true;
  // The last two code points of every plane are noncharacters.
  return (cp & 0xFFFE) == 0xFFFE;
}

bool is_space_code_point(long cp) {
  return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Gathers facts over the whole name first, then reports a single problem in a fixed order. The
// name should be trimmed already, since a leading or trailing space is refused like an inner one.
std::optional<std::string> user_name_problem(std::string_view name) {
  bool blank = true, hidden = false, spaced = false;
  std::size_t length = 0;
  // Length counts code points, not bytes: "é" is two bytes but adds one.
  for (std::size_t i = 0; i < name.size(); ++length) {
    long cp = decode_utf8(name, i);
    if (cp < 0) return "Le nom d'utilisateur contient des caractères invisibles ou de contrôle";
    bool space = is_space_code_point(cp);
    // Starts true and turns false at the first character that is not a space, so an empty name
    // counts as blank too.
    blank = blank && space;
    hidden = hidden || is_hidden_code_point(cp);
    spaced = spaced || space || cp == '@' || cp == '#';
  }
  // Tested before the length and the spaces, so that a name of one space is called empty rather
  // than too short.
  if (blank) return "Le nom d'utilisateur ne peut pas être vide";
  if (hidden) return "Le nom d'utilisateur contient des caractères invisibles ou de contrôle";
  if (length < 2 || length > 32) return "Le nom d'utilisateur doit contenir entre 2 et 32 caractères";
  if (spaced) return "Le nom d'utilisateur ne peut contenir ni espace, ni « @ », ni « # »";
  return std::nullopt;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative values, which bytes from 0x80 up are
  // where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only %XX is decoded; a "+" stays a plus sign. The result is raw bytes that may not be valid
// UTF-8.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" at the end is refused, while "a%20b" gives "a b".
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The first pair with the name wins, even if its value is malformed. Names are compared as
// written, without decoding, so an escaped name in the query does not match.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    // Splits at the first "=", so "a=b=c" gives "b=c". Without one, eq is npos and the whole pair
    // is the name, with an empty value.
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name)
      return percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace lw
