/*
 * Checks how a suggested file name is reduced to a bare, usable one, and how a free variant is
 * then found when the name is taken, with the taken names held in a set in memory and reached
 * through a callback.
 */
#include "download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace lumenwick {
namespace {

TEST(DownloadName, SafeNames) {
  // The NUL case passes its length of 12, since a string built from the bare literal would end at
  // the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"photo.png", "photo.png"},
      {"export données.json", "export données.json"},
      {"../../etc/passwd", "etc_passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {".bashrc", "bashrc"},
      {"...", "telechargement"},
      {"", "telechargement"},
      {"   ", "telechargement"},
      {"line\nbreak\t.txt", "line_break_.txt"},
      {std::string("nul\0byte.bin", 12), "nul_byte.bin"},
      {"trailing. . ", "trailing"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(safe_download_name(in), expected) << in;
}

TEST(DownloadName, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\u00e9";  // two bytes each
  name += ".txt";
  // The input is 150 * 2 + 4 = 304 bytes, well over the limit. Its characters take two bytes and
  // ".txt" takes four, so an odd size would mean a split character.
  auto safe = safe_download_name(name);
  EXPECT_LE(safe.size(), 200u);
  EXPECT_EQ(safe.size() % 2, 0u);
  EXPECT_NE(static_cast<unsigned char>(safe.back()) & 0xC0, 0xC0u);  // no lead byte left alone
}

TEST(DownloadName, NeverClobbers) {
  std::set<std::string> taken{"report.pdf", "report (1).pdf", "archive", "notes.txt"};
  // The set is captured by reference, so the name inserted further down is seen by the last check.
  auto is_taken = [&](const std::string& n) { return taken.count(n) > 0; };
  EXPECT_EQ(unclobbered_name("new.pdf", is_taken), "new.pdf");
  EXPECT_EQ(unclobbered_name("report.pdf", is_taken), "report (2).pdf");
  EXPECT_EQ(unclobbered_name("archive", is_taken), "archive (1)");
  EXPECT_EQ(unclobbered_name("notes.txt", is_taken), "notes (1).txt");
  taken.insert("data.tar.gz");
  EXPECT_EQ(unclobbered_name("data.tar.gz", is_taken), "data.tar (1).gz");
}

}  // namespace
}  // namespace lumenwick
