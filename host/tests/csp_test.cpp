/*
 * Pins the policy text built from a service origin and a second origin, and the way that text is
 * placed in an HTML page. The two full policy tests compare the whole string, so directive order
 * and spacing count; the placement test uses the short policy P to keep the expected pages
 * readable.
 */
#include "csp.h"

#include <gtest/gtest.h>

namespace lumenwick {
namespace {

// The service origin is repeated with its WebSocket scheme in default-src and connect-src; the
// second origin appears in connect-src only.
TEST(ContentSecurityPolicy, HttpsServiceUsesWss) {
  auto policy = content_security_policy("https://chat.example.org", "https://tenor.googleapis.com");
  ASSERT_TRUE(policy.ok()) << policy.error().message;
  EXPECT_EQ(
      policy.value(),
      "default-src 'self' https://chat.example.org wss://chat.example.org; "
      "img-src 'self' https://chat.example.org data: blob: https:; "
      "media-src 'self' https://chat.example.org blob: mediastream:; "
      "style-src 'self' 'unsafe-inline' https://chat.example.org; "
      "script-src 'self' 'unsafe-inline' https://chat.example.org; "
      "connect-src 'self' https://chat.example.org wss://chat.example.org https://tenor.googleapis.com; "
      "worker-src 'self' blob:; "
      "frame-src 'none'");
}

// An http origin gives ws instead of wss, and the port is carried over.
TEST(ContentSecurityPolicy, HttpServiceUsesWs) {
  auto policy = content_security_policy("http://127.0.0.1:8080", "https://tenor.googleapis.com");
  ASSERT_TRUE(policy.ok()) << policy.error().message;
  EXPECT_EQ(policy.value(),
            "default-src 'self' http://127.0.0.1:8080 ws://127.0.0.1:8080; "
            "img-src 'self' http://127.0.0.1:8080 data: blob: https:; "
            "media-src 'self' http://127.0.0.1:8080 blob: mediastream:; "
            "style-src 'self' 'unsafe-inline' http://127.0.0.1:8080; "
            "script-src 'self' 'unsafe-inline' http://127.0.0.1:8080; "
            "connect-src 'self' http://127.0.0.1:8080 ws://127.0.0.1:8080 https://tenor.googleapis.com; "
            "worker-src 'self' blob:; "
            "frame-src 'none'");
}

TEST(ContentSecurityPolicy, RejectsOriginsThatAreNotPlainHttpOrigins) {
  // In the last entry the semicolon would end the directive and let the rest of the text add one
  // of its own.
  for (const char* bad : {"", "ftp://x", "http://", "https://host/path", "http://a b", "ws://127.0.0.1",
                          "http://x;script-src *"}) {
    EXPECT_FALSE(content_security_policy(bad, "https://tenor.googleapis.com").ok()) << bad;
  }
  // A valid service origin does not excuse a second origin without https.
  EXPECT_FALSE(content_security_policy("https://ok.example", "http://tenor.googleapis.com").ok());
}

struct MetaCase {
  const char* html;
  const char* expected;
};

TEST(ContentSecurityPolicy, MetaGoesRightAfterTheHeadTag) {
  // The tag search ignores case and accepts attributes. Without a head the meta goes right after
  // the html tag, and with neither it gets a head of its own after the doctype.
  const MetaCase cases[] = {
      {"<!doctype html><html><head><title>t</title></head></html>",
       "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
       "content=\"P\"><title>t</title></head></html>"},
      {"<HTML><HEAD lang=\"fr\"><script></script>",
       "<HTML><HEAD lang=\"fr\"><meta http-equiv=\"Content-Security-Policy\" "
       "content=\"P\"><script></script>"},
      // "<header>" is not the head.
      {"<html><body><header>x</header></body></html>",
       "<html><meta http-equiv=\"Content-Security-Policy\" "
       "content=\"P\"><body><header>x</header></body></html>"},
      {"<!DOCTYPE html><p>x</p>",
       "<!DOCTYPE html><head><meta http-equiv=\"Content-Security-Policy\" content=\"P\"></head><p>x</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(insert_csp_meta(c.html, "P"), c.expected) << c.html;
}

TEST(ContentSecurityPolicy, MetaContentIsAttributeEscaped) {
  // The ampersands of the new entities must not be escaped a second time.
  EXPECT_EQ(insert_csp_meta("<head>", "a\"b<c>&"),
            "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;b&lt;c&gt;&amp;\">");
}

}  // namespace
}  // namespace lumenwick
