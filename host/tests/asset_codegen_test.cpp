/*
 * Runs the asset table generator over a small directory tree built afresh for each test. The tests
 * follow its two steps: collect_files lists the tree in path order, and generate_table_source
 * turns that list into source text. The byte counts of the sample files reappear in the expected
 * table lines.
 */
#include "asset_codegen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace lumenwick::codegen {
namespace {

namespace fs = std::filesystem;

class CodegenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // A random suffix keeps concurrent runs out of each other's tree.
    m_root = fs::temp_directory_path() / ("lw-codegen-" + std::to_string(rd()));
    fs::create_directories(m_root / "assets");
    fs::create_directories(m_root / "favicon-frames");
    write("index.html", "<!doctype html><head></head>");
    write("assets/z.js", "console.log(\"\\\\?\");\n");
    // The length is given because the data starts with a zero byte: 4 control bytes, 6 letters and
    // 1 high byte make 11.
    write("assets/a.css", std::string("\0\1\2\3binary\377", 11));
    write("favicon-frames/f0.png", "png");
    write("Zeta.txt", "upper case sorts first");
  }
  void TearDown() override { fs::remove_all(m_root); }

  void write(const std::string& relative, const std::string& data) {
    std::ofstream(m_root / relative, std::ios::binary) << data;
  }

  fs::path m_root;
};

TEST_F(CodegenTest, CollectsEveryFileSortedByPath) {
  auto files = collect_files(m_root);
  ASSERT_TRUE(files.ok()) << files.error().message;
  std::vector<std::string> paths;
  for (const auto& f : files.value()) paths.push_back(f.path);
  // Plain byte order: upper-case Z (0x5A) comes before lower-case a (0x61).
  EXPECT_EQ(paths, (std::vector<std::string>{"/Zeta.txt", "/assets/a.css", "/assets/z.js",
                                             "/favicon-frames/f0.png", "/index.html"}));
}

TEST_F(CodegenTest, OutputIsDeterministicAndListsEntriesInOrder) {
  auto files = collect_files(m_root);
  ASSERT_TRUE(files.ok());
  auto first = generate_table_source(files.value(), 9);
  auto second = generate_table_source(collect_files(m_root).value(), 9);
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value(), second.value());

  const std::string& text = first.value();
  // The number is the size of the source file: 11, 20 and 28 bytes for the three.
  auto css = text.find("{\"/assets/a.css\", \"text/css\", 11u,");
  auto js = text.find("{\"/assets/z.js\", \"text/javascript\", 20u,");
  auto html = text.find("{\"/index.html\", \"text/html\", 28u,");
  ASSERT_NE(css, std::string::npos);
  ASSERT_NE(js, std::string::npos);
  ASSERT_NE(html, std::string::npos);
  EXPECT_LT(css, js);
  EXPECT_LT(js, html);
  EXPECT_NE(text.find("return AssetTable(kTable, 5u);"), std::string::npos);
}

TEST_F(CodegenTest, ErrorsNameTheFile) {
  auto missing = collect_files(m_root / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("nope"), std::string::npos);

  // The link's target does not exist, and the listing must fail instead of skipping it.
  fs::create_symlink(m_root / "gone.bin", m_root / "assets" / "dangling.js");
  auto dangling = collect_files(m_root);
  ASSERT_FALSE(dangling.ok());
  EXPECT_NE(dangling.error().message.find("dangling.js"), std::string::npos);
  // Removed again so that the next case has a single fault.
  fs::remove(m_root / "assets" / "dangling.js");

  write("bad\"name.js", "x");
  auto quoted = collect_files(m_root);
  ASSERT_FALSE(quoted.ok());
  EXPECT_NE(quoted.error().message.find("bad\"name.js"), std::string::npos);
  fs::remove(m_root / "bad\"name.js");

  auto files = collect_files(m_root).value();
  // Deleted after listing, so the error has to come from the generator reading the file.
  fs::remove(m_root / "assets" / "z.js");
  auto vanished = generate_table_source(files, 5);
  ASSERT_FALSE(vanished.ok());
  EXPECT_NE(vanished.error().message.find("z.js"), std::string::npos);
}

}  // namespace
}  // namespace lumenwick::codegen
