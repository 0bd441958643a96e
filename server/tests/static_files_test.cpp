#include <gtest/gtest.h>

#include <fstream>

#include "support/test_server.h"

namespace lw::test {
namespace {

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class StaticFiles : public ::testing::Test {
 protected:
  StaticFiles()
      : outside(make_temp_dir()),
        srv({.configure = [this](api::Config& c) { c.client_dir = outside / "dist"; }}) {
    auto dist = outside / "dist";
    write_file(dist / "index.html", "<!doctype html>ENTRY");
    write_file(dist / "assets/index-BX3k9a_f.js", "HASHED");
    write_file(dist / "assets/logo.svg", "<svg>PLAIN</svg>");
    write_file(dist / "icons/icon-192.png", "PNG");
    write_file(dist / "version.json", "{\"version\":\"1\"}");
    write_file(dist / "sw.js", "WORKER");
    write_file(dist / ".env", "HIDDEN");
    write_file(outside / "secret.txt", "SECRET");
    std::filesystem::create_symlink(outside / "secret.txt", dist / "link.txt");
  }
  ~StaticFiles() override { std::filesystem::remove_all(outside); }

  std::filesystem::path outside;
  TestServer srv;
};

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
    EXPECT_EQ(r.body.find("ENTRY") != std::string::npos, tc.body && std::string(tc.body) == "ENTRY")
        << tc.path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << tc.path;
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
  EXPECT_EQ(c.get("/assets/index-BX3k9a_f.js").header("content-type"),
            "text/javascript; charset=utf-8");
  EXPECT_EQ(c.get("/assets/logo.svg").header("content-type"), "image/svg+xml");
  auto head = c.request("HEAD", "/sw.js");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "6");
  EXPECT_EQ(c.request("POST", "/login", "{}").status, 405);
}

}  // namespace
}  // namespace lw::test
