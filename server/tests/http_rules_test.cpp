/*
 * Exercises the HTTP layer as a client meets it: bad or oversized bodies, broken requests, unknown
 * routes, cross-origin grants, content types and Host names. All but the host table, which drives
 * api::HostRules directly, start a TestServer of their own. Ordinary calls go through request, get
 * and post; where exact headers matter, a test writes the request text itself, hands it to raw and
 * lets status_of pick the number out of the answer. Two tests close with a further call that shows
 * a refused write stored nothing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "api/host_rules.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

// The status of a raw answer: "HTTP/1.1 415 …" gives 415; 0 when nothing came back.
int status_of(const std::string& answer) {
  // Both prefixes are nine characters long, so the status digits start at offset 9 in either
  // version. Searching backwards from position 0 can only match at the very start.
  if (answer.rfind("HTTP/1.1 ", 0) != 0 && answer.rfind("HTTP/1.0 ", 0) != 0) return 0;
  // An answer cut off right after the prefix makes stoi throw, which fails the test instead of
  // giving 0.
  return std::stoi(answer.substr(9, 3));
}

// The cases follow the order of the checks: text that does not parse, JSON that is not an object,
// a missing field, then a field of the wrong type. An optional field such as totp_code is also
// checked when present, and bytes that are not valid UTF-8 count as broken JSON.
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
    // No account exists here, so a body that wrongly passed the checks would show up as a 401
    // rather than a 400.
    auto r = c.request("POST", "/api/auth/login", tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.body;
    // The whole text is compared, so rewording an error in the server means changing this table
    // too.
    EXPECT_EQ(r.json()["error"], tc.error) << tc.body;
  }
}

TEST(HttpRules, OversizeBodyIs413AndTheServerCarriesOn) {
  TestServer srv;
  auto c = srv.client();
  // The filler alone is 1,048,576 bytes; the 30 bytes of JSON around it push the body past 1 MiB.
  std::string big = R"({"email": ")" + std::string(1024 * 1024, 'a') + R"(", "password": "x"})";
  auto r = c.request("POST", "/api/auth/login", big);
  EXPECT_EQ(r.status, 413);
  // A body refused for its size still gets a JSON error, like other refusals.
  EXPECT_TRUE(r.json()["error"].is_string());
  // Just under the limit is read and judged on its content.
  std::string fits = R"({"email": ")" + std::string(1024 * 1024 - 64, 'a') + R"(", "password": "x"})";
  // Here the body is 1,048,576 - 64 + 30 = 1,048,542 bytes. The 401 proves it was parsed and its
  // credentials checked, since a size or syntax refusal would give 413 or 400.
  EXPECT_EQ(c.request("POST", "/api/auth/login", fits).status, 401);
  EXPECT_EQ(c.get("/api/users/me").status, 401);
}

TEST(HttpRules, GarbageOnTheSocketGetsA400AndNoCrash) {
  TestServer srv;
  auto c = srv.client();
  // Three ways to break the parser: no request line, a Content-Length that is not a number, and a
  // 20,000-byte path followed by a header line without a colon.
  for (std::string junk : {std::string("NOT HTTP AT ALL\r\n\r\n"),
                           std::string("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n"),
                           "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n" +
                               std::string(20000, 'b') + "\r\n\r\n"}) {
    auto answer = c.raw(junk);
    // Closing the connection without a word is as acceptable as a 400; any other status fails.
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 400", 0) == 0) << answer.substr(0, 80);
  }
  // A 401 for a call without a token is the normal answer, so the server survived the junk.
  EXPECT_EQ(c.get("/api/users/me").status, 401);
}

TEST(HttpRules, UnknownPathsAndMethods) {
  TestServer srv;
  auto c = srv.client();
  auto r = c.get("/api/nothing/here");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.json()["error"], "Introuvable");
  // The path exists but only for other methods, hence 405 where an unknown path gives 404.
  auto m = c.request("PUT", "/api/auth/login", "{}");
  EXPECT_EQ(m.status, 405);
  EXPECT_TRUE(m.json()["error"].is_string());
}

TEST(HttpRules, CorsOnlyForAllowedOrigins) {
  TestServer srv({.configure = [](api::Config& c) { c.allowed_origins = {"lumenwick-app://app"}; }});
  auto c = srv.client();
  // A browser sends this preflight without credentials, so it has to succeed for a caller who is
  // not signed in.
  auto pre = c.request("OPTIONS", "/api/auth/login", {},
                       {{"Origin", "lumenwick-app://app"},
                        {"Access-Control-Request-Method", "POST"},
                        {"Access-Control-Request-Headers", "authorization, content-type"}});
  EXPECT_EQ(pre.status, 204);
  // The origin must be echoed exactly: browsers reject a "*" grant when credentials are allowed.
  EXPECT_EQ(pre.header("access-control-allow-origin"), "lumenwick-app://app");
  EXPECT_EQ(pre.header("access-control-allow-credentials"), "true");
  // A missing header becomes an empty string, so the searches below fail cleanly instead of
  // reading an empty optional.
  auto methods = pre.header("access-control-allow-methods").value_or("");
  EXPECT_NE(methods.find("POST"), std::string::npos);
  EXPECT_NE(methods.find("DELETE"), std::string::npos);
  auto headers = pre.header("access-control-allow-headers").value_or("");
  // The search is case-sensitive: the request asks in lower case, yet the answer must spell the
  // names this way.
  EXPECT_NE(headers.find("Authorization"), std::string::npos);
  EXPECT_NE(headers.find("Content-Type"), std::string::npos);
  EXPECT_TRUE(pre.header("access-control-max-age").has_value());

  auto foreign = c.request("OPTIONS", "/api/auth/login", {},
                           {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}});
  // Only the absent grant is checked, because that alone makes a browser block the call, whatever
  // the status.
  EXPECT_FALSE(foreign.header("access-control-allow-origin").has_value());

  // Desktop sign-in: granted, tokens in the body.
  register_user(c, "alice", "alice@x.fr");
  auto login = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}},
                      {{"Origin", "lumenwick-app://app"}});
  ASSERT_EQ(login.status, 200);
  // The preflight grant is not enough: the browser also needs these headers on the real answer
  // before it lets the page read it.
  EXPECT_EQ(login.header("access-control-allow-origin"), "lumenwick-app://app");
  EXPECT_EQ(login.header("access-control-allow-credentials"), "true");
  EXPECT_TRUE(login.json()["access_token"].is_string());

  // Another site: no grant on reads, and writes are refused outright.
  auto read = c.get("/api/users/me", {{"Origin", "https://evil.example"}});
  // The status is left open here. Without the grant the browser keeps the answer from the page.
  EXPECT_FALSE(read.header("access-control-allow-origin").has_value());
  auto write = c.post("/api/auth/login", {{"email", "alice@x.fr"}, {"password", "motdepasse1"}},
                      {{"Origin", "https://evil.example"}});
  // The credentials are the ones that just worked, so the 403 can only come from the origin.
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.json()["error"], "Origine non autorisée");
  // A refused sign-in must not leave a session cookie behind either.
  EXPECT_FALSE(write.set_cookie("lw_access").has_value());
}

TEST(HttpRules, JsonRoutesTakeJsonBodiesOnly) {
  TestServer srv;
  auto c = srv.client();
  // The token goes out with each case, so the signed-in routes cannot answer 401 before the type
  // is judged.
  std::string token = register_user(c, "alice", "alice@x.fr")["access_token"];
  const std::string login = R"({"email": "alice@x.fr", "password": "motdepasse1"})";
  struct Case {
    const char* method;
    const char* path;
    std::optional<std::string> type;  // none: no Content-Type at all
    std::string body;
    // True expects exactly 415; false accepts any other status. Leaving server 12, which this test
    // never creates, only has to get past the type check.
    bool refused;
  };
  // Case, parameters and a space before the semicolon do not matter, but the media type must match
  // as a whole: application/jsonp and application/json-patch+json share its beginning and are
  // refused. A wrong type is refused even on a GET with an empty body.
  const Case cases[] = {
      {"POST", "/api/auth/login", "application/json", login, false},
      {"POST", "/api/auth/login", "application/json; charset=utf-8", login, false},
      {"POST", "/api/auth/login", "Application/JSON ;charset=UTF-8", login, false},
      {"POST", "/api/auth/login", "text/plain", login, true},
      {"POST", "/api/auth/login", "text/plain; charset=utf-8", login, true},
      {"POST", "/api/auth/login", "application/x-www-form-urlencoded",
       "email=alice%40x.fr&password=motdepasse1", true},
      {"POST", "/api/auth/login", "multipart/form-data; boundary=x", "--x--", true},
      {"POST", "/api/auth/login", "application/jsonp", login, true},
      {"POST", "/api/auth/login", "application/json-patch+json", login, true},
      {"POST", "/api/auth/login", std::nullopt, login, true},
      {"POST", "/api/servers", "text/plain", R"({"name": "Forge"})", true},
      {"POST", "/api/servers", std::nullopt, R"({"name": "Forge"})", true},
      {"GET", "/api/users/me", "text/plain", "", true},
      // Bodiless calls come without a type.
      {"GET", "/api/users/me", std::nullopt, "", false},
      {"POST", "/api/servers/12/leave", std::nullopt, "", false},
      {"POST", "/api/auth/ws-ticket", "application/json", "", false},
  };
  for (const auto& tc : cases) {
    // Written by hand so that the type can be truly absent. Host must carry the real port: a host
    // refusal would be a 421, and the cases with refused set to false would then pass without
    // testing anything.
    std::string request =
        std::string(tc.method) + " " + tc.path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.port) +
        "\r\nAuthorization: Bearer " + token +
        "\r\nConnection: close\r\nContent-Length: " + std::to_string(tc.body.size()) + "\r\n";
    if (tc.type) request += "Content-Type: " + *tc.type + "\r\n";
    request += "\r\n" + tc.body;
    auto answer = c.raw(request);
    // Comparing the two booleans catches both a missing refusal and an unwanted one.
    EXPECT_EQ(status_of(answer) == 415, tc.refused)
        << tc.method << " " << tc.path << " " << tc.type.value_or("(none)") << "\n"
        << answer.substr(0, 200);
    if (tc.refused) {
      EXPECT_NE(answer.find("application/json"), std::string::npos) << answer;
      EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
    }
  }
  // Nothing refused took effect.
  EXPECT_EQ(c.get("/api/servers", bearer(token)).json(), nlohmann::json::array());
}

TEST(HttpRules, HostRulesAdmitThePublicOriginAndTheListeningAddressOnly) {
  struct Case {
    const char* origin;     // public origin, or ""
    const char* listen_ip;  // address the server listens on
    unsigned short port;
    const char* host;  // Host header
    bool allowed;
  };
  const Case cases[] = {
      {"", "0.0.0.0", 8080, "127.0.0.1:8080", true},
      {"", "0.0.0.0", 8080, "localhost:8080", true},
      {"", "0.0.0.0", 8080, "LocalHost:8080", true},
      {"", "0.0.0.0", 8080, "[::1]:8080", true},
      {"", "::", 8080, "localhost:8080", true},
      {"", "0.0.0.0", 8080, "192.168.1.5:8080", false},
      {"", "0.0.0.0", 8080, "localhost", false},
      {"", "0.0.0.0", 8080, "localhost:8081", false},
      {"", "0.0.0.0", 8080, "evil.example:8080", false},
      {"", "127.0.0.1", 8080, "127.0.0.1:8080", true},
      {"", "127.0.0.1", 8080, "localhost:8080", true},
      {"", "127.0.0.1", 8080, "127.0.0.1", false},
      {"", "127.0.0.1", 80, "127.0.0.1", true},
      {"", "192.168.1.5", 8080, "192.168.1.5:8080", true},
      {"", "192.168.1.5", 8080, "localhost:8080", false},
      {"", "::1", 9000, "[::1]:9000", true},
      {"", "::1", 9000, "::1:9000", false},
      {"https://chat.example.org", "127.0.0.1", 8080, "chat.example.org", true},
      {"https://chat.example.org", "127.0.0.1", 8080, "chat.example.org:443", true},
      {"https://chat.example.org", "127.0.0.1", 8080, "Chat.Example.ORG", true},
      {"https://chat.example.org", "127.0.0.1", 8080, "chat.example.org:80", false},
      {"https://chat.example.org", "127.0.0.1", 8080, "chat.example.org.evil.example", false},
      {"https://chat.example.org:8443", "127.0.0.1", 8080, "chat.example.org:8443", true},
      {"https://chat.example.org:8443", "127.0.0.1", 8080, "chat.example.org", false},
      {"http://localhost:5173", "127.0.0.1", 8080, "localhost:5173", true},
      {"http://localhost:5173", "127.0.0.1", 8080, "", false},
  };
  for (const auto& tc : cases) {
    api::HostRules rules;
    // Without a public origin the rule is not added at all, so the listening address alone
    // decides.
    if (*tc.origin) rules.allow_origin(tc.origin);
    rules.allow_listen_address(tc.listen_ip, tc.port);
    EXPECT_EQ(rules.allows(tc.host), tc.allowed)
        << tc.origin << " " << tc.listen_ip << ":" << tc.port << " ← " << tc.host;
  }
}

TEST(HttpRules, AForeignHostIsRefusedOnEveryPath) {
  TestServer srv({.configure = [](api::Config& c) { c.public_origin = "https://chat.example.org"; }});
  auto c = srv.client();
  // The port is known only once the server runs, so the cases are built from srv.port.
  const std::string own = "127.0.0.1:" + std::to_string(srv.port);
  struct Case {
    std::string request_line;
    // Only the HTTP/1.0 case leaves it out, as HTTP/1.1 requires a Host header.
    std::string host;  // "" sends none
    // 401 means the host was admitted and the call reached the sign-in check; 421 means it stopped
    // at the host. The refused cases include a preflight, the root page and a download, so the
    // check covers more than the API routes.
    int status;
  };
  const Case cases[] = {
      {"GET /api/users/me HTTP/1.1", own, 401},
      {"GET /api/users/me HTTP/1.1", "localhost:" + std::to_string(srv.port), 401},
      {"GET /api/users/me HTTP/1.1", "chat.example.org", 401},
      {"GET /api/users/me HTTP/1.1", "rebound.evil.example:" + std::to_string(srv.port), 421},
      {"GET /api/users/me HTTP/1.1", "evil.example", 421},
      {"GET /api/users/me HTTP/1.0", "", 421},
      {"OPTIONS /api/auth/login HTTP/1.1", "evil.example", 421},
      {"GET / HTTP/1.1", "evil.example", 421},
      {"GET /downloads/x.deb HTTP/1.1", "evil.example", 421},
  };
  for (const auto& tc : cases) {
    std::string request = tc.request_line + "\r\n";
    if (!tc.host.empty()) request += "Host: " + tc.host + "\r\n";
    // The Origin names the same host as the Host header, as for a page loaded under that name. The
    // origin check therefore has nothing to object to, and only the host check can refuse.
    request += "Origin: http://" + (tc.host.empty() ? own : tc.host) + "\r\nConnection: close\r\n\r\n";
    auto answer = c.raw(request);
    EXPECT_EQ(status_of(answer), tc.status) << tc.request_line << " Host: " << tc.host << "\n"
                                            << answer.substr(0, 200);
    if (tc.status == 421) {
      EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
    }
  }
  // A write under a foreign name changes nothing, even with a matching Origin.
  std::string sign_up = R"({"username":"mallory","email":"m@x.fr","password":"motdepasse1"})";
  EXPECT_EQ(status_of(c.raw(
                "POST /api/auth/register HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n"
                "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                std::to_string(sign_up.size()) + "\r\n\r\n" + sign_up)),
            421);
  // Had the account been created, this sign-in with its own password would succeed.
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "m@x.fr"}, {"password", "motdepasse1"}}).status, 401);
}

}  // namespace
}  // namespace lw::test
