/*
 * Checks how the startup configuration is built from build settings and an asset table, then how
 * work runs on a thread with a chosen stack size, then two fixed texts. The good settings and
 * table serve as the base, and each failure case spoils one input.
 */
#include "app_config.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace lumenwick {
namespace {

const AssetEntry kTable[] = {
    {"/assets/a.js", "text/javascript", 0, {}},
    {"/index.html", "text/html", 0, {}},
};
// Same entries as kTable in the wrong order: /assets sorts before /index.html.
const AssetEntry kUnsorted[] = {
    {"/index.html", "text/html", 0, {}},
    {"/assets/a.js", "text/javascript", 0, {}},
};
const AssetEntry kNoIndex[] = {
    {"/assets/a.js", "text/javascript", 0, {}},
};

const BuildSettings kSettings{"http://127.0.0.1:8080", "https://tenor.googleapis.com", "https://example.test",
                              ""};

TEST(AppConfig, BuildsFromTheEmbeddedTable) {
  auto config = build_app_config(kSettings, kTable);
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config.value().entry_url, "lumenwick-app://app/");
  EXPECT_EQ(config.value().bridge.service_origin, "http://127.0.0.1:8080");
  EXPECT_EQ(config.value().bridge.version, LW_VERSION);
  EXPECT_NE(config.value().content_security_policy.find("ws://127.0.0.1:8080"), std::string::npos);
}

// With a development server the table may be empty. The entry address keeps its trailing slash,
// while the allowed origin drops it.
TEST(AppConfig, DevelopmentServerReplacesTheTable) {
  BuildSettings dev = kSettings;
  dev.dev_server = "http://localhost:5173/";
  auto config = build_app_config(dev, {});
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config.value().entry_url, "http://localhost:5173/");
  EXPECT_EQ(config.value().allowed_dev_origin, "http://localhost:5173");
}

// Both bad addresses lack an http or https scheme; the bad tables are unsorted, without an index
// page, and empty.
TEST(AppConfig, Failures) {
  BuildSettings bad_origin = kSettings;
  bad_origin.service_origin = "chat.example.org";
  BuildSettings bad_dev = kSettings;
  bad_dev.dev_server = "localhost:5173";

  EXPECT_FALSE(build_app_config(bad_origin, kTable).ok());
  EXPECT_FALSE(build_app_config(bad_dev, kTable).ok());
  EXPECT_FALSE(build_app_config(kSettings, kUnsorted).ok());
  EXPECT_FALSE(build_app_config(kSettings, kNoIndex).ok());
  EXPECT_FALSE(build_app_config(kSettings, {}).ok());
}

TEST(ConfigThread, RunsWithTheRequestedStack) {
  std::size_t stack = 0;
  auto ran = run_on_thread_with_stack(kConfigThreadStack, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(ran.ok());
  // At least 8388608 bytes; stack starts at 0, so work that never ran fails here too.
  EXPECT_GE(stack, 8u * 1024u * 1024u);
}

TEST(ConfigThread, RefusedStackSizeIsAnError) {
  bool ran = false;
  auto result = run_on_thread_with_stack(1, [&] { ran = true; });  // below PTHREAD_STACK_MIN
  EXPECT_FALSE(result.ok());
  // A refused size must not fall back to running the work elsewhere.
  EXPECT_FALSE(ran);
}

TEST(Identity, LaunchErrorAndInstanceName) {
  EXPECT_EQ(launch_error_line("tray"), "Erreur lors du lancement de Lumenwick Desktop: tray");
  EXPECT_EQ(single_instance_name(1000), "org.marrowfen.lumenwick-1000");
}

}  // namespace
}  // namespace lumenwick
