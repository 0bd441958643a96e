/*
 * Checks the table of files built into the program: its contents against the client build on disk,
 * its lookup rules, its decoding errors and its content types. find_asset answers exact paths,
 * resolve_request adds the fallback for client routes, and decode_asset turns an entry back into
 * bytes. The first test needs the client build directory that the table was made from.
 */
#include "assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace lumenwick {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

TEST(EmbeddedAssets, EveryEntryDecodesToTheFileOnDisk) {
  const fs::path dist = LW_CLIENT_DIST;
  auto table = embedded_assets();
  ASSERT_TRUE(check_asset_table(table).ok());

  // Comparing two sets finds files absent from the table as well as entries whose file is gone.
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) on_disk.insert("/" + entry.path().lexically_relative(dist).generic_string());
  }
  std::set<std::string> in_table;
  for (const auto& entry : table) {
    in_table.insert(std::string(entry.path));
    auto decoded = decode_asset(entry);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // The leading slash is cut off first: joining an absolute path would discard dist.
    const std::string on_file = read_file(dist / std::string(entry.path.substr(1)));
    // A plain truth test keeps whole files out of the failure message.
    EXPECT_TRUE(decoded.value() == on_file)
        << entry.path << ": table has " << decoded.value().size() << " bytes, the file " << on_file.size()
        << " (a table older than the client build?)";
    EXPECT_EQ(entry.mime, mime_for_path(entry.path)) << entry.path;
    // Encoded data may outgrow its source by 16 bytes at most: 100 bytes may take up to 116.
    EXPECT_LE(entry.data.size(), entry.size + 16) << entry.path;
  }
  EXPECT_EQ(in_table, on_disk);
}

TEST(EmbeddedAssets, Lookup) {
  auto table = embedded_assets();
  // A null expectation means no entry. Query and fragment do not count, case does, and dot
  // segments or backslashes are refused even where the cleaned path would exist.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/?code=1", "/index.html"},
      {"/index.html?v=2#top", "/index.html"},
      {"/manifest.json", "/manifest.json"},
      {"/favicon-frames/f7.png", "/favicon-frames/f7.png"},
      {"/version.json?t=123", "/version.json"},
      {"/missing.js", nullptr},
      {"/index.htm", nullptr},
      {"/INDEX.HTML", nullptr},
      {"index.html", nullptr},
      {"/../index.html", nullptr},
      {"/favicon-frames/../index.html", nullptr},
      {"/./index.html", nullptr},
      {"/favicon-frames\\f0.png", nullptr},
      {"/favicon-frames/", nullptr},
  };
  for (const auto& [request, expected] : cases) {
    const AssetEntry* hit = find_asset(table, request);
    if (expected) {
      ASSERT_NE(hit, nullptr) << request;
      EXPECT_EQ(hit->path, expected) << request;
    } else {
      EXPECT_EQ(hit, nullptr) << request;
    }
  }
}

TEST(EmbeddedAssets, ClientRoutesGetTheEntryDocument) {
  auto table = embedded_assets();
  // Paths that look like client routes get the index page, but an unknown name with an extension,
  // one under an asset folder, a dot segment or a trailing slash gets nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"/servers/123/channels/456", "/index.html"},
      {"/login?redirect=/invite/abc", "/index.html"},
      {"/friends", "/index.html"},
      {"/invite/AbC123", "/index.html"},
      {"/manifest.json", "/manifest.json"},
      {"/missing.js", nullptr},
      {"/assets/gone", nullptr},
      {"/icons/none", nullptr},
      {"/favicon-frames/f9", nullptr},
      {"/servers/../../etc/passwd", nullptr},
      {"/friends/", nullptr},
  };
  for (const auto& [request, expected] : cases) {
    const AssetEntry* hit = resolve_request(table, request);
    if (expected) {
      ASSERT_NE(hit, nullptr) << request;
      EXPECT_EQ(hit->path, expected) << request;
    } else {
      EXPECT_EQ(hit, nullptr) << request;
    }
  }
}

TEST(EmbeddedAssets, CorruptDataIsAnErrorNamingThePath) {
  const AssetEntry broken{"/broken.js", "text/javascript", 10, "not brotli at all"};
  auto decoded = decode_asset(broken);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().message.find("/broken.js"), std::string::npos);

  auto index = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(index, nullptr);
  // Intact data with a recorded size one too large, so a size mismatch alone must fail.
  AssetEntry wrong_size = *index;
  wrong_size.size += 1;
  EXPECT_FALSE(decode_asset(wrong_size).ok());
}

TEST(EmbeddedAssets, MimeTypes) {
  // The extension is matched without regard to case, and the dot that starts .hidden does not
  // begin one.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-0e45BJc2.js", "text/javascript"},
      {"/a/b.CSS", "text/css"},
      {"/manifest.json", "application/json"},
      {"/icon.svg", "image/svg+xml"},
      {"/f0.png", "image/png"},
      {"/noext", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/x.wasm", "application/wasm"},
      {"/font.woff2", "font/woff2"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_for_path(path), mime) << path;
}

}  // namespace
}  // namespace lumenwick
