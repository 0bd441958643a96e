#pragma once
// The few facts a link preview shows, read from a page's Open Graph tags and title. The page is
// hostile input: the scan is a single linear pass, never builds a tree, and every text it keeps
// comes out as valid UTF-8 of bounded length.
#include <string>
#include <string_view>

namespace lw::preview {

struct PageMeta {
  std::string title;
  std::string description;
  std::string image;  // as written in the page; the caller makes it absolute
  std::string site_name;
};

// `charset` is the Content-Type parameter, maybe empty; a <meta charset> in the page counts too.
PageMeta read_page_meta(std::string_view html, std::string_view charset);

// Replaces invalid UTF-8 with U+FFFD, or converts from Latin-1 when `latin1` is set.
std::string to_utf8(std::string_view bytes, bool latin1);

// HTML character references in attribute values and titles.
std::string decode_entities(std::string_view text);

}  // namespace lw::preview
