/*
 * Runs a real server over a temporary tree and checks over HTTP what each path answers: status,
 * body, caching, type and protective headers. The fixture points the server at two sibling
 * folders, the client build and the downloads, and puts a file marked SECRET beside them. That
 * text in a response therefore means that a path or a symlink led out of its folder. Tables of
 * cases drive the two broad tests, one per folder, while the last test starts a server without the
 * fixture's configuration.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_server.h"

namespace lw::test {
namespace {

// Creates the parent folders first, since ofstream does not. The stream is a temporary that closes
// at the end of its statement, so the file is complete on return, and binary mode keeps the bytes
// as given.
void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The order of the members matters: outside is declared before srv because the configure callback
// builds both folder paths from it.
class StaticFiles : public ::testing::Test {
 protected:
  StaticFiles()
      : outside(make_temp_dir()), srv({.configure = [this](api::Config& c) {
          c.client_dir = outside / "dist";
          c.downloads_dir = outside / "downloads";
        }}) {
    auto dist = outside / "dist";
    write_file(dist / "index.html", "<!doctype html>ENTRY");
    // The hashed name is the one expected to be cached for good; logo.svg, in the same folder, has
    // no hash and must be revalidated.
    write_file(dist / "assets/index-BX3k9a_f.js", "HASHED");
    write_file(dist / "assets/logo.svg", "<svg>PLAIN</svg>");
    write_file(dist / "icons/icon-192.png", "PNG");
    write_file(dist / "version.json", "{\"version\":\"1\"}");
    write_file(dist / "sw.js", "WORKER");
    write_file(dist / ".env", "HIDDEN");
    write_file(outside / "secret.txt", "SECRET");
    // The link lies inside the served folder but its target does not, so checking the request path
    // alone would not catch it.
    std::filesystem::create_symlink(outside / "secret.txt", dist / "link.txt");
    auto downloads = outside / "downloads";
    write_file(downloads / "lumenwick_3.17.0_amd64.deb", "DEBIAN-PACKAGE");
    // The space and the accented letters exercise both the decoding of the URL and the two forms
    // of the name in Content-Disposition.
    write_file(downloads / "Lumenwick Installeur été.exe", "INSTALLER");
    write_file(downloads / "linux/Lumenwick.AppImage", "APPIMAGE");
    write_file(downloads / ".hidden", "HIDDEN");
    std::filesystem::create_symlink(outside / "secret.txt", downloads / "escape.deb");
    // Larger than any buffer on the way, so it has to be streamed whole.
    std::string big(5 * 1024 * 1024 + 7, '\0');
    // A pattern that repeats every 23 bytes does not line up with power-of-two buffers, so a chunk
    // lost, repeated or swapped changes the content and not just the length.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    big_file = big;
    write_file(downloads / "big.AppImage", big);
  }
  // The body runs before the members are destroyed, so the tree goes while srv still exists.
  // remove_all deletes the symlinks themselves, not what they point to.
  ~StaticFiles() override { std::filesystem::remove_all(outside); }

  std::filesystem::path outside;
  std::string big_file;
  TestServer srv;
};

// Extensionless client routes such as /login get the entry document, while a missing name with an
// extension, or one under /assets or /icons, gets 404. The encoded spellings matter because they
// turn into separators and dots only once decoded: /assets/%2e%2e/%2e%2e/secret.txt becomes
// /assets/../../secret.txt, which from dist is exactly the secret file.
TEST_F(StaticFiles, ServingRules) {
  auto c = srv.client();
  struct Case {
    const char* path;
    int status;
    const char* body;   // expected substring, or nullptr
    const char* cache;  // expected Cache-Control, or nullptr
  } cases[] = {
      {"/", 200, "ENTRY", "no-cache"},
      {"/login", 200, "ENTRY", "no-cache"},
      {"/servers/12/channels/34", 200, "ENTRY", "no-cache"},
      {"/assets/index-BX3k9a_f.js", 200, "HASHED", "public, max-age=31536000, immutable"},
      {"/assets/logo.svg", 200, "PLAIN", "no-cache"},
      {"/icons/icon-192.png", 200, "PNG", "no-cache"},
      {"/version.json", 200, "\"version\"", "no-cache"},
      {"/sw.js", 200, "WORKER", "no-cache"},
      // Missing files are never answered with the entry document.
      {"/assets/index-Gone1234.js", 404, nullptr, nullptr},
      {"/assets/missing", 404, nullptr, nullptr},
      {"/icons/nope", 404, nullptr, nullptr},
      {"/favicon.ico", 404, nullptr, nullptr},
      {"/some/page.html", 404, nullptr, nullptr},
      // Nothing outside the folder, however spelled.
      {"/../secret.txt", 400, nullptr, nullptr},
      {"/assets/%2e%2e/%2e%2e/secret.txt", 400, nullptr, nullptr},
      {"/%2E%2E%2Fsecret.txt", 400, nullptr, nullptr},
      {"/index.html%00.png", 400, nullptr, nullptr},
      {"/assets/..%5c..%5csecret.txt", 400, nullptr, nullptr},
      {"/link.txt", 404, nullptr, nullptr},
      {"/.env", 404, nullptr, nullptr},
      // Server paths are not the client's.
      {"/api/unknown", 404, "\"error\"", nullptr},
      {"/uploads/x.png", 404, "\"error\"", nullptr},
  };
  for (const auto& tc : cases) {
    auto r = c.get(tc.path);
    EXPECT_EQ(r.status, tc.status) << tc.path;
    if (tc.body) {
      EXPECT_NE(r.body.find(tc.body), std::string::npos) << tc.path << ": " << r.body;
    }
    // Compares two booleans, so the entry document must appear where it is expected and nowhere
    // else. An error answered with that page as its body would fail here even with the right
    // status.
    EXPECT_EQ(r.body.find("ENTRY") != std::string::npos, tc.body && std::string(tc.body) == "ENTRY")
        << tc.path;
    // Checked on each row, whatever its status, since a refusal could still carry the content.
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << tc.path;
    // A null cache leaves the header unchecked for that row.
    if (tc.cache) {
      EXPECT_EQ(r.header("cache-control"), tc.cache) << tc.path;
    }
  }
}

TEST_F(StaticFiles, TypesAndSecurityHeaders) {
  auto c = srv.client();
  auto html = c.get("/");
  EXPECT_EQ(html.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(html.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(html.header("x-frame-options"), "DENY");
  EXPECT_EQ(c.get("/assets/index-BX3k9a_f.js").header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(c.get("/assets/logo.svg").header("content-type"), "image/svg+xml");
  // HEAD must announce the length that GET would send: "WORKER" is 6 bytes.
  auto head = c.request("HEAD", "/sw.js");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "6");
  // GET on this same path answers 200, so the 405 is about the method.
  EXPECT_EQ(c.request("POST", "/login", "{}").status, 405);
}

TEST_F(StaticFiles, ThePagesCarryAContentSecurityPolicyNamingThisServer) {
  auto c = srv.client();
  // The port is known only at run time, so the expected policy has to be built from it.
  const std::string host = "127.0.0.1:" + std::to_string(srv.port);
  for (const char* page : {"/", "/login", "/servers/12/channels/34"}) {
    // An absent header becomes an empty string, so the searches below fail with a readable
    // message.
    auto policy = c.get(page).header("content-security-policy").value_or("");
    // The closing semicolon is part of the match: a further source after 'self' would make it
    // fail.
    EXPECT_NE(policy.find("default-src 'self';"), std::string::npos) << page << ": " << policy;
    EXPECT_NE(
        policy.find("connect-src 'self' ws://" + host + " wss://" + host + " https://tenor.googleapis.com;"),
        std::string::npos)
        << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  }
  // Scripts and images are not documents: no policy needed on them.
  EXPECT_FALSE(c.get("/assets/index-BX3k9a_f.js").header("content-security-policy").has_value());
}

// Paths that climb out get the 404 page here, not the 400 given outside /downloads. In the
// expected headers, the plain filename replaces each non-ASCII byte with an underscore: é is two
// bytes in UTF-8, so "été" becomes "__t__", while filename* keeps the exact name as %C3%A9t%C3%A9.
TEST_F(StaticFiles, DownloadsAreAttachmentsFromTheirFolderOnly) {
  auto c = srv.client();
  struct Case {
    const char* path;
    const char* body;         // the file's content, or nullptr for the missing-file page
    const char* disposition;  // expected Content-Disposition
  } cases[] = {
      {"/downloads/lumenwick_3.17.0_amd64.deb", "DEBIAN-PACKAGE",
       "attachment; filename=\"lumenwick_3.17.0_amd64.deb\"; filename*=UTF-8''lumenwick_3.17.0_amd64.deb"},
      {"/downloads/Lumenwick%20Installeur%20%C3%A9t%C3%A9.exe", "INSTALLER",
       "attachment; filename=\"Lumenwick Installeur __t__.exe\"; "
       "filename*=UTF-8''Lumenwick%20Installeur%20%C3%A9t%C3%A9.exe"},
      {"/downloads/linux/Lumenwick.AppImage", "APPIMAGE",
       "attachment; filename=\"Lumenwick.AppImage\"; filename*=UTF-8''Lumenwick.AppImage"},
      {"/downloads/Lumenwick-3.17.0-portable.exe", nullptr, nullptr},
      {"/downloads", nullptr, nullptr},
      {"/downloads/", nullptr, nullptr},
      {"/downloads/linux/", nullptr, nullptr},
      {"/downloads/.hidden", nullptr, nullptr},
      {"/downloads/escape.deb", nullptr, nullptr},
      {"/downloads/../secret.txt", nullptr, nullptr},
      {"/downloads/%2e%2e/secret.txt", nullptr, nullptr},
      {"/downloads/..%2fsecret.txt", nullptr, nullptr},
      {"/downloads/linux%5c..%5c..%5csecret.txt", nullptr, nullptr},
  };
  for (const auto& tc : cases) {
    auto r = c.get(tc.path);
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << tc.path;
    // Guards the dot file, which lies inside the folder and so would not show up as SECRET.
    EXPECT_EQ(r.body.find("HIDDEN"), std::string::npos) << tc.path;
    if (tc.body) {
      EXPECT_EQ(r.status, 200) << tc.path;
      // The whole body is compared, not a part of it, so nothing may be added around the file.
      EXPECT_EQ(r.body, tc.body) << tc.path;
      EXPECT_EQ(r.header("content-disposition"), tc.disposition) << tc.path;
      EXPECT_EQ(r.header("content-type"), "application/octet-stream") << tc.path;
      EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << tc.path;
    } else {
      // No listing and no plain "Not found": a French page that leads back home.
      EXPECT_EQ(r.status, 404) << tc.path;
      EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << tc.path;
      EXPECT_NE(r.body.find("<html lang=\"fr\">"), std::string::npos) << tc.path;
      EXPECT_NE(r.body.find("Fichier introuvable"), std::string::npos) << tc.path;
      EXPECT_NE(r.body.find("<a href=\"/\">Retour à l'accueil</a>"), std::string::npos) << tc.path;
      EXPECT_FALSE(r.header("content-disposition").has_value()) << tc.path;
      // This file does exist in the folder, so its name would show up if /downloads or /downloads/
      // were answered with a listing.
      EXPECT_EQ(r.body.find("lumenwick_3.17.0"), std::string::npos) << "no listing: " << tc.path;
    }
  }

  auto big = c.get("/downloads/big.AppImage");
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.body.size(), big_file.size());
  // A plain comparison, because EXPECT_EQ would print both strings of over 5 MB on failure.
  EXPECT_TRUE(big.body == big_file) << "the streamed file differs from the one on disk";
  // The length must be that of the full file, 5 * 1024 * 1024 + 7 = 5242887 bytes, though no body
  // is sent.
  auto head = c.request("HEAD", "/downloads/big.AppImage");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(big_file.size()));
  EXPECT_TRUE(head.body.empty());
  // The file exists, so a 404 here would mean that the path was judged before the method.
  EXPECT_EQ(c.request("POST", "/downloads/lumenwick_3.17.0_amd64.deb", "{}").status, 405);
}

// Uses TEST and not the fixture, so no downloads folder is configured here. The name is one that
// the fixture's server does serve.
TEST(Downloads, WithoutAFolderEveryDownloadIsTheMissingFilePage) {
  TestServer srv;
  auto r = srv.client().get("/downloads/lumenwick_3.17.0_amd64.deb");
  EXPECT_EQ(r.status, 404);
  EXPECT_NE(r.body.find("Fichier introuvable"), std::string::npos);
}

}  // namespace
}  // namespace lw::test
