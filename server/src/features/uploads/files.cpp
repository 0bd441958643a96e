/*
 * Works out what an upload is and which names it may go by. sniff matches the first bytes against
 * known signatures and falls back on whether the whole content is text, which TextCheck finds out
 * piece by piece. stored_name and is_stored_name must agree on one format, because one makes the
 * names and the other recognises them. clean_filename prepares the sender's name, and disposition
 * writes a name into a download header.
 */
#include "features/uploads/files.h"

#include <cstdio>

#include "auth/tokens.h"
#include "util/text.h"

namespace lw::api::uploads {

namespace {

// The size test comes first because substr throws when `at` lies beyond the end.
bool starts(std::string_view s, std::string_view prefix, std::size_t at = 0) {
  return s.size() >= at + prefix.size() && s.substr(at, prefix.size()) == prefix;
}

// Bytes a sequence starting with `lead` takes; 0 for a byte that cannot start one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
  // they give 0, as continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

FileType sniff(std::string_view h, bool text) {
  // Past the end this reads as 0, so a very short file fails to match instead of being read out of
  // bounds.
  auto u = [&](std::size_t i) { return i < h.size() ? static_cast<unsigned char>(h[i]) : 0u; };
  if (starts(h, "\x89PNG\r\n\x1a\n")) return {"image/png", "png"};
  if (u(0) == 0xFF && u(1) == 0xD8 && u(2) == 0xFF) return {"image/jpeg", "jpg"};
  if (starts(h, "GIF87a") || starts(h, "GIF89a")) return {"image/gif", "gif"};
  // RIFF is a container for several formats: the name at offset 8 tells WebP from WAVE, and the
  // length in between is ignored.
  if (starts(h, "RIFF") && starts(h, "WEBP", 8)) return {"image/webp", "webp"};
  if (starts(h, "RIFF") && starts(h, "WAVE", 8)) return {"audio/wav", "wav"};
  // An MP4 file opens with a four-byte box size, hence the offset.
  if (starts(h, "ftyp", 4)) return {"video/mp4", "mp4"};
  if (u(0) == 0x1A && u(1) == 0x45 && u(2) == 0xDF && u(3) == 0xA3) return {"video/webm", "webm"};
  if (starts(h, "OggS")) return {"audio/ogg", "ogg"};
  // An MP3 starts with an ID3 tag or directly with a frame, whose first 11 bits are set: FF FB
  // matches, while the FF D8 of a JPEG does not, as D8 & E0 is C0.
  if (starts(h, "ID3") || (u(0) == 0xFF && (u(1) & 0xE0) == 0xE0 && h.size() >= 4))
    return {"audio/mpeg", "mp3"};
  if (starts(h, "%PDF-")) return {"application/pdf", "pdf"};
  // HTML and SVG are text here: they are never served as pages or images.
  if (text) return {"text/plain", "txt"};
  return {"application/octet-stream", "bin"};
}

FileType narrowed_to_audio(FileType sniffed, std::string_view declared) {
  // The comparison is case-sensitive; MultipartReader lower-cases the type a part declares.
  if (!declared.starts_with("audio/")) return sniffed;
  if (sniffed.content_type == "video/webm") return {"audio/webm", "webm"};
  if (sniffed.content_type == "video/mp4") return {"audio/mp4", "m4a"};
  return sniffed;
}

void TextCheck::feed(std::string_view bytes) {
  if (!m_ok) return;
  std::size_t i = 0;
  if (!m_carry.empty()) {
    // Finish the sequence the last piece cut, from the first bytes of this one.
    auto need = static_cast<std::size_t>(sequence_length(static_cast<unsigned char>(m_carry[0])));
    auto take = std::min(need - m_carry.size(), bytes.size());
    m_carry.append(bytes.substr(0, take));
    // A tiny piece may still not complete the sequence; the carry then waits for the next one.
    if (m_carry.size() < need) return;
    std::size_t at = 0;
    if (decode_utf8(m_carry, at) < 0 || at != need) {
      m_ok = false;
      return;
    }
    m_carry.clear();
    i = take;
  }
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) {
      m_ok = false;
      return;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto need = static_cast<std::size_t>(sequence_length(c));
    if (need == 0) {
      m_ok = false;
      return;
    }
    // Cut by the end of this piece, not yet wrong. If nothing follows, the carry stays and
    // is_text() answers false.
    if (i + need > bytes.size()) {
      m_carry = std::string(bytes.substr(i));
      return;
    }
    auto at = i;
    if (decode_utf8(bytes, i) < 0 || i != at + need) {
      m_ok = false;
      return;
    }
  }
}

std::string stored_name(std::string_view extension) {
  auto bytes = auth::random_bytes(16);
  std::string out;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out + "." + std::string(extension);
}

bool is_stored_name(std::string_view name) {
  // 32 hex digits, a dot and 1 to 5 extension characters make 34 to 38. The loops below let no
  // slash or second dot through.
  if (name.size() < 34 || name.size() > 38 || name[32] != '.') return false;
  for (std::size_t i = 0; i < 32; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  for (std::size_t i = 33; i < name.size(); ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'z'))) return false;
  return true;
}

std::string clean_filename(std::string_view sent) {
  // Both separators count on any platform: "C:\docs\a.txt" becomes "a.txt".
  auto slash = sent.find_last_of("/\\");
  if (slash != std::string_view::npos) sent.remove_prefix(slash + 1);
  std::string out;
  std::size_t i = 0;
  while (i < sent.size()) {
    auto at = i;
    long cp = decode_utf8(sent, i);
    if (cp < 0) {
      ++i;  // an invalid byte is dropped
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == '"' || cp == '\'' || cp == ';' ||
        is_hidden_code_point(cp))
      continue;
    // Whole sequences are counted, so the cut never splits a character: at 254 bytes, a two-byte
    // one would make 256 and ends the name.
    if (out.size() + (i - at) > 255) break;
    out.append(sent.substr(at, i - at));
  }
  // Trimmed after the filter, since a dropped character may have left spaces at either end.
  out = trim(out);
  // Nothing but dots names a folder, not a file.
  if (out.find_first_not_of('.') == std::string::npos) return "fichier";
  return out;
}

// Expects a name that has been through clean_filename: double quotes are not escaped here. SVG is
// kept out of the inline types because it can carry scripts.
std::string disposition(std::string_view content_type, const std::string& filename) {
  auto major = content_type.substr(0, content_type.find('/'));
  if ((major == "image" || major == "audio" || major == "video") &&
      content_type.find("svg") == std::string_view::npos)
    return "inline";
  // The plain form keeps ASCII only; the extended form carries the exact name.
  std::string plain, encoded;
  for (unsigned char c : filename) {
    // Replaced byte by byte: "é.txt" gives "__.txt" here and "%C3%A9.txt" in the extended form. A
    // backslash would act as an escape inside the quotes.
    plain += c < 0x80 && c != '\\' ? static_cast<char>(c) : '_';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", c);
      encoded += esc;
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace lw::api::uploads
