// The pieces an upload goes through without a server: the multipart reader fed in any pieces,
// the type read from a file's first bytes, the sent name made safe, and the download header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/uploads/files.h"
#include "features/uploads/multipart.h"

using namespace lw::api::uploads;

namespace {

// Keeps a copy of everything the reader reports, so the checks can run after feeding has finished.
// Both part_data and end_part work on parts.back(), so begin_part has to come first; on an empty
// vector back() is undefined.
struct Seen : MultipartReader::Handler {
  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string content_type;
    std::string data;
    // Only end_part sets this, so a part that was begun but never closed can be told apart from a
    // finished one.
    bool ended = false;
  };
  std::vector<Part> parts;
  bool begin_part(const PartHead& h) override {
    parts.push_back({h.name, h.filename, h.content_type, {}, false});
    return true;
  }
  bool part_data(std::string_view b) override {
    parts.back().data.append(b);
    return true;
  }
  bool end_part() override {
    parts.back().ended = true;
    return true;
  }
};

// The first part's data holds near misses of the delimiter, "\r\n-XyZ" and "\r\n--Xy", which have
// to come out as data. The line break directly before a real delimiter belongs to the delimiter,
// so that data ends with one "\r\n" and not two. The last part has no data at all.
const std::string k_body =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"files\"; filename=\"a \\\"b\\\".txt\"\r\n"
    "content-type:  Text/Plain \r\n\r\n"
    "line one\r\n-XyZ\r\n--Xy\r\n"
    "\r\n--XyZ\r\n"
    "Content-Disposition: form-data; name=\"ttl_hours\"\r\n\r\n"
    "24\r\n--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"x\"; "
    "filename*=UTF-8''%C3%A9t%C3%A9.png\r\n\r\n"
    "\r\n--XyZ--\r\nepilogue";

// The size check has to be an ASSERT, since the lines after it index three parts. The type arrives
// trimmed and in lower case, and for the third part the percent-encoded filename* wins over the
// plain filename "x".
void expect_parsed(const Seen& seen) {
  ASSERT_EQ(seen.parts.size(), 3u);
  EXPECT_EQ(seen.parts[0].name, "files");
  EXPECT_EQ(seen.parts[0].filename, "a \"b\".txt");
  EXPECT_EQ(seen.parts[0].content_type, "text/plain");
  EXPECT_EQ(seen.parts[1].content_type, "");
  EXPECT_EQ(seen.parts[0].data, "line one\r\n-XyZ\r\n--Xy\r\n");
  EXPECT_EQ(seen.parts[1].name, "ttl_hours");
  EXPECT_EQ(seen.parts[1].filename, std::nullopt);
  EXPECT_EQ(seen.parts[1].data, "24");
  EXPECT_EQ(seen.parts[2].filename, "été.png");
  EXPECT_EQ(seen.parts[2].data, "");
  for (const auto& p : seen.parts) EXPECT_TRUE(p.ended);
}

}  // namespace

TEST(Multipart, SameResultWhateverThePiecesTheBodyComesIn) {
  // With pieces of one byte each delimiter, header and escape is split at every possible place,
  // while the last size hands over the whole body in one call.
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}, k_body.size()}) {
    SCOPED_TRACE(piece);
    Seen seen;
    MultipartReader reader("XyZ", seen);
    // The final piece may be shorter than the others; substr cuts it at the end of the body.
    for (std::size_t i = 0; i < k_body.size(); i += piece)
      ASSERT_TRUE(reader.feed(std::string_view(k_body).substr(i, piece)));
    EXPECT_TRUE(reader.complete());
    expect_parsed(seen);
  }
}

// Separates a body that is wrong from one that merely stops early. "--B" with headers and "abc"
// but no closing delimiter feeds without error and is not malformed, yet never becomes complete.
// The long header row has no end of headers either, but its 9000 letters are refused instead of
// being waited on.
TEST(Multipart, MalformedAndUnfinishedBodies) {
  struct Case {
    const char* label;
    std::string body;
    bool feed_ok;
    bool complete;
  };
  const Case cases[] = {
      {"no closing delimiter", "--B\r\nContent-Disposition: form-data; name=\"files\"\r\n\r\nabc", true,
       false},
      {"part without disposition", "--B\r\nContent-Type: text/plain\r\n\r\nabc\r\n--B--", false, false},
      {"part without headers", "--B\r\n\r\nabc\r\n--B--", false, false},
      {"junk after a delimiter", "--B junk\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n--B--",
       false, false},
      {"header block too long", "--B\r\nX: " + std::string(9000, 'a'), false, false},
      {"nothing but the preamble", "hello", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Seen seen;
    MultipartReader reader("B", seen);
    EXPECT_EQ(reader.feed(c.body), c.feed_ok);
    EXPECT_EQ(reader.complete(), c.complete);
    EXPECT_EQ(reader.malformed(), !c.feed_ok);
  }
}

// The media type is matched without regard to case, the space after the semicolon is optional and
// quotes around the value are removed. A boundary may have at most 70 characters, so 71 gives
// nothing.
TEST(Multipart, BoundaryOfTheContentType) {
  EXPECT_EQ(form_boundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(form_boundary("Multipart/Form-Data;boundary=\"a b\""), "a b");
  EXPECT_EQ(form_boundary("multipart/mixed; boundary=abc"), std::nullopt);
  EXPECT_EQ(form_boundary("application/json"), std::nullopt);
  EXPECT_EQ(form_boundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(form_boundary("multipart/form-data; boundary=" + std::string(71, 'a')), std::nullopt);
}

TEST(Sniff, TypeComesFromTheBytesOnly) {
  struct Case {
    // A string built from a bare literal stops at its first zero byte, so the RIFF, ftyp and MZ
    // rows pass their length, for example 4 + 4 + 8 = 16 for RIFF.
    std::string head;
    // Passed to sniff beside the bytes, and it decides when no signature matches: both rows that
    // start with "<svg" differ in this flag, and one becomes text/plain while the other becomes
    // application/octet-stream.
    bool text;
    const char* type;
    const char* ext;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n....", false, "image/png", "png"},
      {"\xFF\xD8\xFF\xE0..JFIF", false, "image/jpeg", "jpg"},
      {"GIF89a....", false, "image/gif", "gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), false, "image/webp", "webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false, "audio/wav", "wav"},
      {std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       false, "video/mp4", "mp4"},
      {"\x1A\x45\xDF\xA3....", false, "video/webm", "webm"},
      {"OggS\0\x02", false, "audio/ogg", "ogg"},
      {"ID3\x04\0\0", false, "audio/mpeg", "mp3"},
      {"\xFF\xFB\x90\x64", false, "audio/mpeg", "mp3"},
      {"%PDF-1.7\n", false, "application/pdf", "pdf"},
      // Pages and drawings are text here, never markup.
      {"<!DOCTYPE html><script>alert(1)</script>", true, "text/plain", "txt"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>", true, "text/plain", "txt"},
      {"<svg onload=x>\xFF", false, "application/octet-stream", "bin"},
      {"", true, "text/plain", "txt"},
      {std::string("MZ\0\0", 4), false, "application/octet-stream", "bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto t = sniff(c.head, c.text);
    EXPECT_EQ(t.content_type, c.type);
    EXPECT_EQ(t.extension, c.ext);
  }
}

// The declared type counts only when the bytes were already recognised as WebM or MP4. Its
// parameters are dropped, so "audio/webm;codecs=opus" is stored as audio/webm. MP4 sound also
// changes extension, from mp4 to m4a, while WebM keeps webm.
TEST(Sniff, AnAudioDeclarationOnlyNarrowsAMediaContainer) {
  struct Case {
    const char* sniffed;
    const char* ext;
    const char* declared;
    const char* type;
    const char* stored_ext;
  };
  const Case cases[] = {
      {"video/webm", "webm", "audio/webm;codecs=opus", "audio/webm", "webm"},
      {"video/mp4", "mp4", "audio/mp4", "audio/mp4", "m4a"},
      {"video/webm", "webm", "video/webm", "video/webm", "webm"},
      {"video/webm", "webm", "", "video/webm", "webm"},
      // A declaration never turns other bytes into sound.
      {"text/plain", "txt", "audio/webm", "text/plain", "txt"},
      {"image/png", "png", "audio/mp4", "image/png", "png"},
      {"application/octet-stream", "bin", "audio/ogg", "application/octet-stream", "bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sniffed) + " declared " + c.declared);
    auto t = narrowed_to_audio({c.sniffed, c.ext}, c.declared);
    EXPECT_EQ(t.content_type, c.type);
    EXPECT_EQ(t.extension, c.stored_ext);
  }
}

// A sequence may be split between two feeds, so the checker has to carry its state across them. A
// lone "\xC3" is not wrong until the input ends, which is why is_text is asked only after the last
// piece.
TEST(TextCheck, Utf8WithoutNulWhateverThePieces) {
  struct Case {
    std::string bytes;
    bool text;
  };
  const Case cases[] = {
      {"plain ascii", true},   {"été 😀 ok", true}, {std::string("a\0b", 3), false},
      {"\xC3", false},          // cut at the end
      {"\xC0\x80", false},      // overlong
      {"\xED\xA0\x80", false},  // surrogate
      {"\xF0\x9F\x98", false},  // cut four-byte sequence
      {"ok \xFF", false},
  };
  for (const auto& c : cases) {
    // Four bytes is the longest UTF-8 sequence, so these sizes split the emoji in several ways,
    // down to one byte per feed.
    for (std::size_t piece = 1; piece <= 4; ++piece) {
      SCOPED_TRACE(c.bytes + " in pieces of " + std::to_string(piece));
      TextCheck check;
      for (std::size_t i = 0; i < c.bytes.size(); i += piece)
        check.feed(std::string_view(c.bytes).substr(i, piece));
      EXPECT_EQ(check.is_text(), c.text);
    }
  }
}

// Everything up to the last slash or backslash goes, then control characters, quotes and invalid
// bytes are deleted, not replaced. When nothing usable remains, as with "dir/" or "..", the name
// becomes "fichier".
TEST(Filenames, SentNamesAreCleaned) {
  struct Case {
    std::string sent;
    std::string kept;
  };
  const Case cases[] = {
      {"photo.png", "photo.png"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\windows\\evil.exe", "evil.exe"},
      {"a\r\nSet-Cookie: x=1.txt", "aSet-Cookie: x=1.txt"},
      {"say \"hi\".txt", "say hi.txt"},
      {"tab\there", "tabhere"},
      {"été\xFF.txt", "été.txt"},
      {"..", "fichier"},
      {"", "fichier"},
      {"dir/", "fichier"},
      {"  spaced  ", "spaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(clean_filename(c.sent), c.kept);
  }
  auto longest = clean_filename(std::string(300, 'a') + ".txt");
  EXPECT_EQ(longest.size(), 255u);
  // Never cut inside a character: "a" and 127 two-byte letters.
  std::string accents = "a";
  // This makes 401 bytes. The single leading "a" lets whole characters fill the limit exactly, 1 +
  // 127 * 2 = 255; with two-byte letters alone the longest fit would be 254.
  for (int i = 0; i < 200; ++i) accents += "é";
  EXPECT_EQ(clean_filename(accents).size(), 255u);
}

TEST(StoredNames, RandomHexWithTheSniffedExtension) {
  auto a = stored_name("png"), b = stored_name("png");
  EXPECT_NE(a, b);
  EXPECT_TRUE(is_stored_name(a)) << a;
  // 32 hex digits, the dot and "png" make 36.
  EXPECT_EQ(a.size(), 36u);
  // Each name breaks one rule of the shape. The one starting with "../" still has 32 characters
  // before its dot, so counting alone would let it through.
  for (const char* bad : {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdeF.png",
                          "0123456789abcdef0123456789abcde.png", "0123456789abcdef0123456789abcdef.png/x",
                          "0123456789abcdef0123456789abcdef.toolong", "0123456789abcdef0123456789abcdef.",
                          "../3456789abcdef0123456789abcdef.png", "0123456789abcdef0123456789abcdef.PNG"})
    EXPECT_FALSE(is_stored_name(bad)) << bad;
  EXPECT_TRUE(is_stored_name("0123456789abcdef0123456789abcdef.webm"));
}

TEST(Disposition, InlineOnlyForMediaElseAnEscapedAttachment) {
  EXPECT_EQ(disposition("image/png", "a.png"), "inline");
  EXPECT_EQ(disposition("video/mp4", "a.mp4"), "inline");
  EXPECT_EQ(disposition("audio/ogg", "a.ogg"), "inline");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. SVG
  // is an image type but is still sent as an attachment.
  EXPECT_EQ(disposition("image/svg+xml", "a.svg").rfind("attachment;", 0), 0u);
  // The plain filename gets one underscore for each non-ASCII byte, so the two-byte "é" turns into
  // two. The filename* form keeps the real name as percent-encoded UTF-8.
  EXPECT_EQ(disposition("text/plain", "rapport été.txt"),
            "attachment; filename=\"rapport __t__.txt\"; filename*=UTF-8''rapport%20%C3%A9t%C3%A9.txt");
  EXPECT_EQ(disposition("application/pdf", "a\\b.pdf"),
            "attachment; filename=\"a_b.pdf\"; filename*=UTF-8''a%5Cb.pdf");
}
