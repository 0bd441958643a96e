// The content security policy of the client's pages in the browser, held against the desktop
// program's own: every directive it has, allowing nothing more (this server being the service).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "api/static_files.h"
#include "csp.h"

namespace {

std::map<std::string, std::set<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::set<std::string>> out;
  std::stringstream all(policy);
  std::string part;
  while (std::getline(all, part, ';')) {
    std::stringstream words(part);
    std::string name, source;
    if (!(words >> name)) continue;
    auto& sources = out[name];
    while (words >> source) sources.insert(source);
  }
  return out;
}

TEST(PagePolicy, IsAtLeastAsStrictAsTheDesktopPrograms) {
  const std::string service = "http://127.0.0.1:8080", gifs = "https://tenor.googleapis.com";
  auto desktop_policy = lumenwick::content_security_policy(service, gifs);
  ASSERT_TRUE(desktop_policy) << desktop_policy.error().message;
  auto desktop = directives(desktop_policy.value());
  auto pages = directives(lw::api::client_page_policy("127.0.0.1:8080", gifs));
  ASSERT_FALSE(desktop.empty());

  for (const auto& [name, sources] : desktop) {
    ASSERT_TRUE(pages.count(name)) << "missing " << name;
    std::set<std::string> allowed;
    for (const auto& s : sources) {
      if (s == service) {
        allowed.insert("'self'");
      } else if (s == "ws://127.0.0.1:8080") {
        allowed.insert(s);
        allowed.insert("wss://127.0.0.1:8080");
      } else {
        allowed.insert(s);
      }
    }
    for (const auto& s : pages[name])
      EXPECT_TRUE(allowed.count(s)) << name << " allows " << s << ", the desktop program does not";
  }
  // Directives of its own only take away.
  for (const auto& [name, sources] : pages) {
    if (desktop.count(name)) continue;
    for (const auto& s : sources) EXPECT_TRUE(s == "'none'" || s == "'self'") << name << " " << s;
  }
}

}  // namespace
