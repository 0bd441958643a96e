/*
 * Checks the two scripts built for the page and the escaping of notification text. The page script
 * carries the settings and raises an event; the channel script listens for that same event name
 * and calls the opener, so the name must stay equal in both.
 */
#include "page_scripts.h"

#include <gtest/gtest.h>

namespace lumenwick {
namespace {

TEST(PageScript, CarriesTheBridgeMembersAsJsonStrings) {
  BridgeSettings settings{"http://127.0.0.1:8080", "3.18.0", "linux"};
  auto script = host_page_script(settings);
  EXPECT_NE(script.find("serviceOrigin: \"http://127.0.0.1:8080\""), std::string::npos);
  EXPECT_NE(script.find("version: \"3.18.0\""), std::string::npos);
  EXPECT_NE(script.find("platform: \"linux\""), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  EXPECT_NE(script.find("new Custom(\"lumenwick-host:open-external\""), std::string::npos);
  EXPECT_EQ(script.find("@@"), std::string::npos);
  // The page's world never sees the channel.
  EXPECT_EQ(script.find("webChannelTransport"), std::string::npos);

  auto channel = host_channel_script("/*channel library*/");
  EXPECT_NE(channel.find("/*channel library*/"), std::string::npos);
  EXPECT_NE(channel.find("channel.objects[\"lumenwickOpener\"]"), std::string::npos);
  EXPECT_NE(channel.find("addEventListener(\"lumenwick-host:open-external\""), std::string::npos);
  EXPECT_EQ(channel.find("@@"), std::string::npos);
}

TEST(PageScript, OriginCannotBreakOutOfItsString) {
  // The value tries to close its string early and ends in U+2028, which older JavaScript engines
  // treat as a line break inside a string literal.
  BridgeSettings settings{"http://x\"});alert(1);//\u2028", "3.18.0", "linux"};
  auto script = host_page_script(settings);
  // Each place where the quote appears must have a backslash just before it, otherwise the string
  // would end there.
  for (auto at = script.find("\"});alert"); at != std::string::npos; at = script.find("\"});alert", at + 1))
    EXPECT_EQ(script[at - 1], '\\') << "unescaped quote at " << at;
  EXPECT_NE(script.find("\\\"});alert(1);//\\u2028"), std::string::npos);
}

TEST(NotificationText, MarkupIsEscaped) {
  // The ampersand of an inserted entity must not be escaped again, so "<" gives "&lt;" and not
  // "&amp;lt;".
  EXPECT_EQ(escape_notification_text("<b>Tom & Jerry</b> > 3"), "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &gt; 3");
  EXPECT_EQ(escape_notification_text("caf\u00e9 \"ok\""), "caf\u00e9 \"ok\"");
}

}  // namespace
}  // namespace lumenwick
