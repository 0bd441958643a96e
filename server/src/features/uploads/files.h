#pragma once
// What an uploaded file is and how it is named: the type read from its first bytes (never from
// the name it was sent under), its stored name, and the sent name made safe to show and to put
// in a header.
#include <cstddef>
#include <string>
#include <string_view>

namespace lw::api::uploads {

inline constexpr std::size_t k_sniff_bytes = 64;

struct FileType {
  std::string content_type;
  std::string extension;
};

// `head`: the file's first bytes (up to k_sniff_bytes); `text`: the whole file is UTF-8 without NUL.
FileType sniff(std::string_view head, bool text);

// A WebM or MP4 container holds sound alone or pictures too; the bytes' first kilobytes do not
// say which, the sender does ("audio/webm" from a recorder). Only ever narrows a container to its
// audio type (how it is played), never makes a file anything else.
FileType narrowed_to_audio(FileType sniffed, std::string_view declared);

// Tells whether a stream of bytes, fed in any pieces, is UTF-8 without NUL.
class TextCheck {
 public:
  void feed(std::string_view bytes);
  bool is_text() const { return m_ok && m_carry.empty(); }

 private:
  bool m_ok = true;
  std::string m_carry;  // an incomplete sequence at the end of the last piece
};

// 32 lower-case hex characters (128 random bits) and ".ext".
std::string stored_name(std::string_view extension);
// ^[0-9a-f]{32}\.[a-z0-9]{1,5}$
bool is_stored_name(std::string_view name);

// The sent name without folders, control characters, quotes or invalid UTF-8, at most 255
// bytes; "fichier" when nothing is left.
std::string clean_filename(std::string_view sent);
// The Content-Disposition of a download: inline only for images, audio and video.
std::string disposition(std::string_view content_type, const std::string& filename);

}  // namespace lw::api::uploads
