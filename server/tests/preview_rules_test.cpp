// Link-preview rules that need no network: which addresses are public, how addresses parse and
// resolve, and what is read from a page.
#include <gtest/gtest.h>

#include <string>

#include "preview/address_guard.h"
#include "preview/page_meta.h"
#include "preview/preview_cache.h"
#include "preview/web_address.h"

namespace lw::preview {
namespace {

// Runs the parts of link previews that work on plain values: the address guard, address parsing
// and resolving, the page reader and the answer cache. The address tests walk tables of inputs
// with their expected results, and print the input when a case fails. The page tests pass markup
// together with a character set name, which may be empty. No state is shared between tests, and
// the cache is given its times as numbers, so nothing depends on a real clock.
struct AddressCase {
  const char* address;
  bool is_public;
};

TEST(AddressGuard, OnlyGloballyRoutableUnicastIsPublic) {
  const AddressCase cases[] = {
      {"8.8.8.8", true},
      {"93.184.216.34", true},
      {"172.15.255.255", true},
      {"172.32.0.0", true},
      {"100.63.255.255", true},
      {"100.128.0.0", true},
      {"2606:4700:4700::1111", true},
      {"::ffff:8.8.8.8", true},
      {"2002:808:808::1", true},
      {"64:ff9b::808:808", true},
      {"127.0.0.1", false},
      {"127.1.2.3", false},
      {"0.0.0.0", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"192.168.1.1", false},
      {"169.254.169.254", false},
      {"100.64.0.1", false},
      {"192.0.2.1", false},
      {"198.18.0.1", false},
      {"224.0.0.1", false},
      {"239.255.255.250", false},
      {"255.255.255.255", false},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fc00::1", false},
      {"fd12:3456::1", false},
      {"ff02::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::ffff:169.254.169.254", false},
      {"64:ff9b::7f00:1", false},
      {"2002:7f00:1::1", false},
      {"2002:c0a8:101::1", false},
      {"2001:db8::1", false},
      {"2001::1", false},
      {"::127.0.0.1", false},
      {"localhost", false},
      {"", false},
      {"1.2.3", false},
      {"fe80::1%eth0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_address(c.address), c.is_public) << c.address;
}

TEST(AddressGuard, AllowsOnlyTheListedPrivateAddressesInAnySpelling) {
  AddressGuard none;
  EXPECT_FALSE(none.allows("127.0.0.2"));
  EXPECT_TRUE(none.allows("8.8.8.8"));
  AddressGuard guard({"127.0.0.2", "::FFFF:7F00:3"});
  EXPECT_TRUE(guard.allows("127.0.0.2"));
  EXPECT_TRUE(guard.allows("::ffff:127.0.0.3"));
  EXPECT_FALSE(guard.allows("127.0.0.1"));
  EXPECT_FALSE(guard.allows("::1"));
  EXPECT_FALSE(guard.allows("not an address"));
}

// Shared by the parsing and the resolving test; in the latter, text is a reference found on a
// page.
struct ParseCase {
  const char* text;
  const char* expect;  // the address as reassembled, or nullptr when refused
};

// Accepted addresses come out in one normal form: scheme and host in lower case, the scheme's
// default port and the fragment dropped, an empty path written as a slash, the host's final dot
// removed, and unsuitable bytes in the path percent-encoded. Ports 0 and 65536 lie just outside
// the valid range. Spaces, line breaks and user names cause a refusal.
TEST(WebAddress, ParsesOnlyAbsoluteHttpAddresses) {
  const ParseCase cases[] = {
      {"http://example.org", "http://example.org/"},
      {"HTTPS://Example.ORG:8443/a?b#c", "https://example.org:8443/a?b"},
      {"https://example.org:443/x", "https://example.org/x"},
      {"http://example.org?q=1", "http://example.org/?q=1"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://example.org./", "http://example.org/"},
      {"http://example.org/caf\xc3\xa9\"<x>", "http://example.org/caf%C3%A9%22%3Cx%3E"},
      {"ftp://example.org/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"//example.org/", nullptr},
      {"http://exa mple.org/", nullptr},
      {"http://example.org/\r\nHost: evil", nullptr},
      {"http://user:pw@example.org/", nullptr},
      {"http://@example.org/", nullptr},
      {"http:///path", nullptr},
      {"http://:80/", nullptr},
      {"http://example.org:0/", nullptr},
      {"http://example.org:65536/", nullptr},
      {"http://example.org:8o/", nullptr},
      {"http://ex%61mple.org/", nullptr},
      {"http://[::1/", nullptr},
      {"http://[not-v6]/", nullptr},
      {"http://\xc3\xa9xample.org/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto a = parse_web_address(c.text);
    if (c.expect) {
      // Fatal, because reading the text of a refused address on the next line would not be valid.
      ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
      EXPECT_EQ(a->text(), c.expect) << c.text;
    } else {
      EXPECT_FALSE(a.ok()) << c.text << " -> " << (a.ok() ? a->text() : "");
    }
  }
  // The 13 characters before the filler push the address past the limit.
  EXPECT_FALSE(parse_web_address("http://e.org/" + std::string(k_max_address_length, 'a')).ok());
}

TEST(WebAddress, ResolvesReferencesAgainstThePage) {
  // The base has a port, a directory and a query so that each case shows what is kept. "other"
  // replaces only the last path segment, "?y=2" replaces only the query, and "//b.org/p" keeps the
  // scheme but not port 81. An empty reference is refused rather than taken as the page itself.
  auto base = parse_web_address("http://a.org:81/dir/page?x=1");
  ASSERT_TRUE(base.ok());
  const ParseCase cases[] = {
      {"/root", "http://a.org:81/root"},
      {"other", "http://a.org:81/dir/other"},
      {"?y=2", "http://a.org:81/dir/page?y=2"},
      {"//b.org/p", "http://b.org/p"},
      {"https://c.org", "https://c.org/"},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto a = resolve_reference(*base, c.text);
    if (c.expect) {
      ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
      EXPECT_EQ(a->text(), c.expect) << c.text;
    } else {
      EXPECT_FALSE(a.ok()) << c.text;
    }
  }
}

TEST(PageMeta, ReadsOpenGraphTagsHoweverTheyAreWritten) {
  // The tags vary in attribute order, letter case and quoting, including no quotes at all. The
  // site name writes the same letter as a hexadecimal, a decimal and a named entity. The later
  // og:title must not replace the first.
  auto m = read_page_meta(R"(<!doctype html><html><head>
    <title>Titre de secours</title>
    <meta content="Le &quot;vrai&quot; titre &amp; plus" property="og:title">
    <META PROPERTY='og:description' CONTENT='Une   description
      sur deux lignes'>
    <meta property=og:image content=/img/a.png>
    <meta property="og:site_name" content="Caf&#xE9; &#233;t&eacute;">
    <meta property="og:title" content="second, ignored">
    </head><body></body></html>)",
                          "");
  EXPECT_EQ(m.title, "Le \"vrai\" titre & plus");
  // Runs of spaces and the line break inside the value become single spaces.
  EXPECT_EQ(m.description, "Une description sur deux lignes");
  // The image is returned as the page wrote it; the reader is not given the page's address and
  // cannot resolve it.
  EXPECT_EQ(m.image, "/img/a.png");
  EXPECT_EQ(m.site_name, "Café été");
}

TEST(PageMeta, FallsBackToTheTitleTagAndTheDescriptionMeta) {
  auto m = read_page_meta(
      "<head><title>\n  Page &lt;simple&gt;  </title>"
      "<meta name=\"description\" content=\"Résumé\"></head>",
      "utf-8");
  // Entities are decoded only after the tags have been found, so the decoded angle brackets are
  // text and do not start a tag.
  EXPECT_EQ(m.title, "Page <simple>");
  EXPECT_EQ(m.description, "Résumé");
  EXPECT_EQ(m.image, "");
  EXPECT_EQ(m.site_name, "");
}

TEST(PageMeta, IgnoresTagsInsideScriptsStylesAndComments) {
  // The tags in the script, the style and the comment come before the real one. Since the first
  // og:title wins, reading any of them would change the result.
  auto m = read_page_meta(
      "<script>var s = '<meta property=\"og:title\" content=\"from script\">';</script>"
      "<style>/* <meta property=og:image content=x> */</style>"
      "<!-- <meta property=\"og:title\" content=\"commented\"> -->"
      "<meta property=\"og:title\" content=\"real\">",
      "");
  EXPECT_EQ(m.title, "real");
  EXPECT_EQ(m.image, "");
}

TEST(PageMeta, AlwaysGivesValidBoundedUtf8) {
  // Latin-1 declared by the page itself, then by the header.
  auto latin = read_page_meta("<meta charset=\"ISO-8859-1\"><title>Caf\xe9</title>", "");
  EXPECT_EQ(latin.title, "Café");
  // The second argument is the character set from the response header; byte E9 is é in
  // windows-1252, while alone it is not valid UTF-8.
  auto header = read_page_meta("<title>\xe9t\xe9</title>", "windows-1252");
  EXPECT_EQ(header.title, "été");
  // Broken UTF-8, overlong forms and surrogates become U+FFFD.
  auto broken = read_page_meta(
      "<title>a\xff"
      "b\xc0\xaf"
      "c\xed\xa0\x80"
      "d&#0;&#xD800;</title>",
      "utf-8");
  // One replacement for each bad byte: one for FF, two for the overlong C0 AF, three for the
  // encoded surrogate ED A0 80. The two impossible character references give one each. The input
  // literal is split because a letter such as b straight after \xff would be read as another
  // hexadecimal digit.
  EXPECT_EQ(broken.title,
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd"
            "c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
            "d\xef\xbf\xbd\xef\xbf\xbd");
  // Cut on a character boundary.
  std::string long_title;
  for (int i = 0; i < 400; ++i) long_title += "é";
  auto cut = read_page_meta("<meta property=og:title content=\"" + long_title + "\">", "");
  // The limit counts characters, not bytes: of 400 letters, 300 remain, each taking two bytes, so
  // 600 bytes in all.
  EXPECT_EQ(cut.title.size(), 300u * 2);
  // An image address too long to be useful is dropped rather than cut into another address.
  auto img =
      read_page_meta("<meta property=og:image content=\"http://e.org/" + std::string(3000, 'a') + "\">", "");
  EXPECT_EQ(img.image, "");
}

TEST(PageMeta, HostileMarkupEndsAndYieldsNothingOdd) {
  // Unterminated constructs at the end of the input.
  EXPECT_EQ(read_page_meta("<meta property=\"og:title\" content=\"open", "").title, "open");
  EXPECT_EQ(read_page_meta("<title>never closed", "").title, "never closed");
  EXPECT_EQ(read_page_meta("<!-- <title>x</title>", "").title, "");
  EXPECT_EQ(read_page_meta("<script><title>x</title>", "").title, "");
  // A megabyte of markers: the scan is linear, so this returns at once.
  std::string flood;
  // Each of the 200,000 copies opens a tag that is never closed. A scan that searched to the end
  // of the input from each one would take quadratic time. The title after them must still be
  // found.
  for (int i = 0; i < 200000; ++i) flood += "<m <";
  flood += "<title>end</title>";
  EXPECT_EQ(read_page_meta(flood, "").title, "end");
}

TEST(PreviewCache, KeepsAnswersForAnHourWithinItsCapacity) {
  // Room for two answers, each valid for 1000 units of the time the caller passes in. An answer
  // stored at 0 is still given at 999 and has expired at 1000.
  PreviewCache cache(2, 1000);
  cache.put("a", "A", 0);
  EXPECT_EQ(cache.get("a", 999).value_or(""), "A");
  EXPECT_FALSE(cache.get("a", 1000).has_value());
  cache.put("a", "A", 0);
  cache.put("b", "B", 10);
  cache.put("c", "C", 20);  // full: the oldest goes
  // At time 30 this answer is far from expiry, so its absence comes from the capacity of two and
  // not from its age.
  EXPECT_FALSE(cache.get("a", 30).has_value());
  EXPECT_EQ(cache.get("b", 30).value_or(""), "B");
  EXPECT_EQ(cache.get("c", 30).value_or(""), "C");
}

}  // namespace
}  // namespace lw::preview
