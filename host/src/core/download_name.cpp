/*
 * Makes a suggested file name fit to use inside one folder, then numbers it if the name is taken.
 * Both steps work on text alone; whether a name is taken is asked of the caller.
 */
#include "download_name.h"

namespace lumenwick {

namespace {

constexpr std::size_t kMaxNameBytes = 200;

bool is_trimmed(char c) { return c == ' ' || c == '.'; }

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
      name += '_';
    else
      name += c;
  }
  // Leading dots would hide the file or climb out with "..".
  std::size_t start = 0;
  while (start < name.size() && (is_trimmed(name[start]) || name[start] == '_')) ++start;
  // Leading underscores go too, since they may be replaced separators: "../x" turns into ".._x"
  // and ends up as "x".
  name.erase(0, start);
  while (!name.empty() && is_trimmed(name.back())) name.pop_back();

  if (name.size() > kMaxNameBytes) {
    // name[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's first byte: one on bytes 199 to 201 cuts at 199.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  if (name.empty()) return std::string(kDefaultDownloadName);
  return name;
}

std::string unclobbered_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  auto dot = name.rfind('.');
  // Without an extension the number goes last, as in ".profile (1)". Only the final extension is
  // split off: "a.tar.gz" gives "a.tar (1).gz".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  const std::string stem = name.substr(0, dot);
  const std::string ext = name.substr(dot);
  for (int n = 1;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace lumenwick
