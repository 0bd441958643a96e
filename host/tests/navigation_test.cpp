/*
 * Checks the rules that decide where a link may lead. One function says whether an address may be
 * handed to the system at all; the other combines address, kind of navigation and optional
 * development origin into allow, drop or open externally. Navigation inside the window is allowed
 * or dropped here, while a request for a new window is opened externally or dropped.
 */
#include "navigation.h"

#include <gtest/gtest.h>

namespace lumenwick {
namespace {

TEST(Navigation, ExternalAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/x", true},
      {"http://example.org", true},
      {"mailto:a@b.c", true},
      {"tel:+33123456789", true},
      {"https://", false},
      {"HTTPS://example.org", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"lumenwick:x", false},
      {"ftp://example.org", false},
      {"", false},
      {"data:text/html,x", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_external_address(url), expected) << url;
}

struct Case {
  const char* url;
  NavigationKind kind;
  const char* dev;
  NavigationDecision expected;
};

TEST(Navigation, WindowNeverLeavesItsOrigin) {
  using K = NavigationKind;
  using D = NavigationDecision;
  // A plain prefix match is not enough: "app" must not admit "application" or "app.evil", nor port
  // 5173 admit 51730. The development origin works with or without its final slash.
  const Case cases[] = {
      {"lumenwick-app://app/index.html", K::Navigate, "", D::Allow},
      {"lumenwick-app://app", K::Navigate, "", D::Allow},
      {"lumenwick-app://app/friends?x=1", K::Navigate, "", D::Allow},
      {"lumenwick-app://application/", K::Navigate, "", D::Drop},
      {"lumenwick-app://app.evil/", K::Navigate, "", D::Drop},
      {"https://example.org/", K::Navigate, "", D::Drop},
      {"http://localhost:5173/", K::Navigate, "", D::Drop},
      {"http://localhost:5173/login", K::Navigate, "http://localhost:5173", D::Allow},
      {"http://localhost:5173/login", K::Navigate, "http://localhost:5173/", D::Allow},
      {"http://localhost:51730/", K::Navigate, "http://localhost:5173", D::Drop},
      {"file:///etc/passwd", K::Navigate, "", D::Drop},
      {"https://example.org/", K::NewWindow, "", D::OpenExternally},
      {"mailto:a@b.c", K::NewWindow, "", D::OpenExternally},
      {"lumenwick-app://app/index.html", K::NewWindow, "", D::Drop},
      {"javascript:void(0)", K::NewWindow, "", D::Drop},
      {"file:///tmp/x", K::NewWindow, "", D::Drop},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.url, c.kind, c.dev), c.expected) << c.url << " dev=" << c.dev;
}

}  // namespace
}  // namespace lumenwick
