/*
 * Scans HTML once from left to right for the meta tags and the first title, and makes bounded
 * UTF-8 text of them. read_page_meta moves one position through the page, and read_attributes and
 * the searches for end tags push it forward. Values are kept as raw bytes until the scan ends,
 * because the charset that says how to read them may be declared after them. Then each chosen
 * value goes through to_utf8, decode_entities and tidy, in that order.
 */
#include "preview/page_meta.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>

#include "util/text.h"

namespace lw::preview {

namespace {

constexpr std::size_t k_title_max = 300;
constexpr std::size_t k_description_max = 1000;
constexpr std::size_t k_site_name_max = 100;
constexpr std::size_t k_image_max = 2048;

// Character references may name anything; what UTF-8 cannot carry becomes U+FFFD.
void append_char(std::string& out, std::uint32_t cp) {
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  append_utf8(out, static_cast<long>(cp));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Collapses white space runs and cuts to `max` code points on a character boundary.
std::string tidy(std::string_view text, std::size_t max) {
  // A run of white space is only noted in `space` and written when a further character follows, so
  // none is left at either end. With max 3, "  a \n b c" gives "a b"; with max 2 it gives "a",
  // since the space and the b need two more points.
  std::string out;
  std::size_t points = 0;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_space(c)) {
      space = !out.empty();
      continue;
    }
    // Continuation bytes, 10xxxxxx, follow their lead byte without being counted, so a cut never
    // splits a character.
    bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (lead) {
      if (points + (space ? 1 : 0) >= max) break;
      if (space) {
        out += ' ';
        ++points;
        space = false;
      }
      ++points;
    }
    out += c;
  }
  return out;
}

// Only the hay is lowered, so the needle must already be in lower case.
std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(hay[i])) != needle[0]) continue;
    std::size_t k = 1;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Reads the attributes of a tag from just after its name; `pos` ends after the closing '>'.
std::map<std::string, std::string> read_attributes(std::string_view s, std::size_t& pos) {
  std::map<std::string, std::string> attrs;
  while (pos < s.size()) {
    while (pos < s.size() && (is_space(s[pos]) || s[pos] == '/')) ++pos;
    if (pos >= s.size()) break;
    if (s[pos] == '>') {
      ++pos;
      break;
    }
    std::size_t start = pos;
    while (pos < s.size() && !is_space(s[pos]) && s[pos] != '=' && s[pos] != '>' && s[pos] != '/') ++pos;
    std::string name = ascii_lower(s.substr(start, pos - start));
    while (pos < s.size() && is_space(s[pos])) ++pos;
    std::string value;
    if (pos < s.size() && s[pos] == '=') {
      ++pos;
      while (pos < s.size() && is_space(s[pos])) ++pos;
      if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        char q = s[pos++];
        auto close = s.find(q, pos);
        // A quote that is never closed takes the rest of the input as its value.
        if (close == std::string_view::npos) close = s.size();
        value = std::string(s.substr(pos, close - pos));
        pos = close < s.size() ? close + 1 : close;
      } else {
        // A slash does not end an unquoted value, so content=/img/a.png is read whole.
        start = pos;
        while (pos < s.size() && !is_space(s[pos]) && s[pos] != '>') ++pos;
        value = std::string(s.substr(start, pos - start));
      }
    }
    // The first of two attributes with the same name wins. A stray '=' gives an empty name, which
    // is dropped, but `pos` has already moved past it and the loop goes on.
    if (!name.empty() && !attrs.count(name)) attrs.emplace(std::move(name), std::move(value));
  }
  return attrs;
}

std::string charset_of_content_type(std::string_view v) {
  auto at = find_ci(v, "charset=", 0);
  if (at == std::string_view::npos) return {};
  auto rest = v.substr(at + 8);
  while (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
  std::size_t n = 0;
  while (n < rest.size() &&
         (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '-' || rest[n] == '_'))
    ++n;
  return ascii_lower(rest.substr(0, n));
}

bool is_latin1(const std::string& charset) {
  return charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
         charset == "windows-1252" || charset == "cp1252" || charset == "us-ascii";
}

}  // namespace

std::string to_utf8(std::string_view bytes, bool latin1) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80 && latin1) {
      // A Latin-1 byte is its own code point: 0xE9 becomes U+00E9, two bytes in UTF-8.
      append_char(out, c);
      ++i;
      continue;
    }
    std::size_t start = i;
    if (decode_utf8(bytes, i) < 0) {
      append_char(out, 0xFFFD);
      ++i;
      continue;
    }
    // decode_utf8 has moved `i` past one whole sequence, whose bytes are copied as they are.
    out.append(bytes.substr(start, i - start));
  }
  return out;
}

std::string decode_entities(std::string_view t) {
  static const std::map<std::string, std::uint32_t, std::less<>> named{
      {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0},     {"eacute", 0xE9},  {"egrave", 0xE8},  {"agrave", 0xE0},  {"ccedil", 0xE7},
      {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"rsquo", 0x2019}, {"lsquo", 0x2018},
      {"laquo", 0xAB},    {"raquo", 0xBB},   {"copy", 0xA9}};
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '&') {
      out += t[i];
      continue;
    }
    auto semi = t.find(';', i + 1);
    // A reference has at most 9 characters between '&' and ';', so a lone '&' in running text does
    // not pair with a distant semicolon.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    auto body = t.substr(i + 1, semi - i - 1);
    std::optional<std::uint32_t> cp;
    if (body.size() > 1 && body[0] == '#') {
      bool hex = body[1] == 'x' || body[1] == 'X';
      auto digits = body.substr(hex ? 2 : 1);
      std::uint32_t v = 0;
      // Seven digits keep `v` within 32 bits even in hex, 0xFFFFFFF at most; append_char judges
      // the range later. For &#xE9; the sum is 14 * 16 + 9 = 233.
      bool ok = !digits.empty() && digits.size() <= 7;
      for (char c : digits) {
        if (!ok) break;
        if (std::isdigit(static_cast<unsigned char>(c)))
          v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(c - '0');
        else if (hex && std::isxdigit(static_cast<unsigned char>(c)))
          v = v * 16 + static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        else
          ok = false;
      }
      if (ok) cp = v;
    } else if (auto it = named.find(body); it != named.end()) {
      cp = it->second;
    }
    if (!cp) {
      out += '&';
      continue;
    }
    append_char(out, *cp);
    // Resumes after the semicolon and never rereads the output, so &amp;lt; becomes &lt; and not
    // '<'.
    i = semi;
  }
  return out;
}

PageMeta read_page_meta(std::string_view html, std::string_view content_type_charset) {
  std::string charset = ascii_lower(content_type_charset);
  std::map<std::string, std::string> meta;  // first value of each property or name
  std::string title_tag;
  bool have_title_tag = false;

  std::size_t pos = 0;
  while (pos < html.size()) {
    auto lt = html.find('<', pos);
    if (lt == std::string_view::npos) break;
    pos = lt + 1;
    if (html.compare(pos, 3, "!--") == 0) {
      auto end = html.find("-->", pos + 3);
      pos = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    std::size_t name_start = pos;
    while (pos < html.size() && std::isalpha(static_cast<unsigned char>(html[pos]))) ++pos;
    std::string tag = ascii_lower(html.substr(name_start, pos - name_start));
    // End tags and declarations have no letter right after '<'; `pos` is already past it, so the
    // scan still advances.
    if (tag.empty()) continue;
    if (tag == "meta") {
      auto attrs = read_attributes(html, pos);
      // The first charset found counts, and one given by the caller comes before the page's.
      if (auto cs = attrs.find("charset"); cs != attrs.end() && charset.empty())
        charset = ascii_lower(cs->second);
      auto he = attrs.find("http-equiv");
      if (he != attrs.end() && ascii_lower(he->second) == "content-type" && charset.empty())
        charset = charset_of_content_type(attrs["content"]);
      std::string key;
      if (auto p = attrs.find("property"); p != attrs.end())
        key = ascii_lower(trim(p->second));
      else if (auto n = attrs.find("name"); n != attrs.end())
        key = ascii_lower(trim(n->second));
      auto content = attrs.find("content");
      if (!key.empty() && content != attrs.end() && !meta.count(key)) meta.emplace(key, content->second);
    } else if (tag == "title" && !have_title_tag) {
      read_attributes(html, pos);
      // Markup inside a title is plain text, and a title never closed runs to the end of the page.
      auto end = find_ci(html, "</title", pos);
      if (end == std::string_view::npos) end = html.size();
      title_tag = std::string(html.substr(pos, end - pos));
      have_title_tag = true;
      pos = end;
    } else if (tag == "script" || tag == "style" || tag == "svg") {
      // Their contents are not markup: a "<meta" inside a script is just text.
      auto end = find_ci(html, "</" + tag, pos);
      pos = end == std::string_view::npos ? html.size() : end + 2 + tag.size();
    }
  }

  bool latin1 = is_latin1(charset);
  // tidy comes last so that line breaks written as references are collapsed too and the limit
  // counts decoded characters.
  auto text = [&](std::string_view raw, std::size_t max) {
    return tidy(decode_entities(to_utf8(raw, latin1)), max);
  };
  auto first = [&](std::initializer_list<const char*> keys) -> std::string {
    // Keys are in order of preference, and one whose value is blank gives way to the next.
    for (const char* k : keys)
      if (auto it = meta.find(k); it != meta.end() && !trim(it->second).empty()) return it->second;
    return {};
  };

  PageMeta m;
  std::string og_title = first({"og:title", "twitter:title"});
  m.title = text(og_title.empty() ? std::string_view(title_tag) : std::string_view(og_title), k_title_max);
  m.description = text(first({"og:description", "twitter:description", "description"}), k_description_max);
  m.site_name = text(first({"og:site_name", "application-name"}), k_site_name_max);
  // One point over the limit is let through so that a longer address shows up as too long and is
  // dropped; cut short, it would name another image.
  std::string image =
      text(first({"og:image", "og:image:url", "og:image:secure_url", "twitter:image"}), k_image_max + 1);
  if (image.size() <= k_image_max) m.image = image;
  return m;
}

}  // namespace lw::preview
