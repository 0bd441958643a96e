#include <gtest/gtest.h>

#include "support/test_server.h"

namespace lw::test {
namespace {

TEST(HttpRules, MalformedBodiesAnswer400WithAText) {
  TestServer srv;
  auto c = srv.client();
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"{\"email\": ", 400, "Corps de requête JSON invalide"},
      {"[1, 2]", 400, "Le corps de la requête doit être un objet JSON"},
      {"\"text\"", 400, "Le corps de la requête doit être un objet JSON"},
      {R"({"email": "a@x.fr"})", 400, "Champ manquant : password"},
      {R"({"email": ["a@x.fr"], "password": "x"})", 400, "Champ invalide : email"},
      {R"({"email": "a@x.fr", "password": 12345678})", 400, "Champ invalide : password"},
      {R"({"email": "a@x.fr", "password": "motdepasse", "totp_code": 123456})", 400,
       "Champ invalide : totp_code"},
      {"{\"email\": \"\xff\xfe\", \"password\": \"x\"}", 400, "Corps de requête JSON invalide"},
  };
  for (const auto& tc : cases) {
    auto r = c.request("POST", "/api/auth/login", tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.body;
    EXPECT_EQ(r.json()["error"], tc.error) << tc.body;
  }
}

TEST(HttpRules, OversizeBodyIs413AndTheServerCarriesOn) {
  TestServer srv;
  auto c = srv.client();
  std::string big = R"({"email": ")" + std::string(1024 * 1024, 'a') + R"(", "password": "x"})";
  auto r = c.request("POST", "/api/auth/login", big);
  EXPECT_EQ(r.status, 413);
  EXPECT_TRUE(r.json()["error"].is_string());
  // Just under the limit is read and judged on its content.
  std::string fits = R"({"email": ")" + std::string(1024 * 1024 - 64, 'a') + R"(", "password": "x"})";
  EXPECT_EQ(c.request("POST", "/api/auth/login", fits).status, 401);
  EXPECT_EQ(c.get("/api/users/me").status, 401);
}

TEST(HttpRules, GarbageOnTheSocketGetsA400AndNoCrash) {
  TestServer srv;
  auto c = srv.client();
  for (std::string junk : {std::string("NOT HTTP AT ALL\r\n\r\n"),
                           std::string("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n"),
                           "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n" +
                               std::string(20000, 'b') + "\r\n\r\n"}) {
    auto answer = c.raw(junk);
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 400", 0) == 0) << answer.substr(0, 80);
  }
  EXPECT_EQ(c.get("/api/users/me").status, 401);
}

TEST(HttpRules, UnknownPathsAndMethods) {
  TestServer srv;
  auto c = srv.client();
  auto r = c.get("/api/nothing/here");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.json()["error"], "Introuvable");
  auto m = c.request("PUT", "/api/auth/login", "{}");
  EXPECT_EQ(m.status, 405);
  EXPECT_TRUE(m.json()["error"].is_string());
}

TEST(HttpRules, CorsOnlyForAllowedOrigins) {
  TestServer srv({.configure = [](api::Config& c) { c.allowed_origins = {"lumenwick-app://app"}; }});
  auto c = srv.client();
  auto pre = c.request("OPTIONS", "/api/auth/login", {},
                       {{"Origin", "lumenwick-app://app"},
                        {"Access-Control-Request-Method", "POST"},
                        {"Access-Control-Request-Headers", "authorization, content-type"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("access-control-allow-origin"), "lumenwick-app://app");
  EXPECT_EQ(pre.header("access-control-allow-credentials"), "true");
  auto methods = pre.header("access-control-allow-methods").value_or("");
  EXPECT_NE(methods.find("POST"), std::string::npos);
  EXPECT_NE(methods.find("DELETE"), std::string::npos);
  auto headers = pre.header("access-control-allow-headers").value_or("");
  EXPECT_NE(headers.find("Authorization"), std::string::npos);
  EXPECT_NE(headers.find("Content-Type"), std::string::npos);
  EXPECT_TRUE(pre.header("access-control-max-age").has_value());

  auto foreign = c.request("OPTIONS", "/api/auth/login", {},
                           {{"Origin", "https://evil.example"},
                            {"Access-Control-Request-Method", "POST"}});
  EXPECT_FALSE(foreign.header("access-control-allow-origin").has_value());

  // Desktop sign-in: granted, tokens in the body.
  register_user(c, "alice", "alice@x.fr");
  auto login = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}},
                      {{"Origin", "lumenwick-app://app"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.header("access-control-allow-origin"), "lumenwick-app://app");
  EXPECT_EQ(login.header("access-control-allow-credentials"), "true");
  EXPECT_TRUE(login.json()["access_token"].is_string());

  // Another site: no grant on reads, and writes are refused outright.
  auto read = c.get("/api/users/me", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(read.header("access-control-allow-origin").has_value());
  auto write = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}},
                      {{"Origin", "https://evil.example"}});
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.json()["error"], "Origine non autorisée");
  EXPECT_FALSE(write.set_cookie("lw_access").has_value());
}

}  // namespace
}  // namespace lw::test
