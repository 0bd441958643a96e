// The command line: every option, its default, and the refusals with their exact wording.
#include <gtest/gtest.h>

#include <functional>

#include "options.h"

namespace lw::options {
namespace {

using Args = std::vector<std::string>;
using Action = Parsed::Action;

// The two required options, then `extra`.
Parsed parse_with(const Args& extra, const Environment& env = {}, unsigned cores = 4) {
  Args args = {"--listen", "127.0.0.1:8080", "--data", "/srv/lw"};
  args.insert(args.end(), extra.begin(), extra.end());
  return parse(args, env, cores);
}

std::string joined(const Args& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

TEST(Options, DefaultsAreTheDocumentedOnes) {
  auto p = parse_with({});
  ASSERT_EQ(p.action, Action::Run) << p.error;
  const auto& s = p.settings;
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 8080);
  EXPECT_EQ(s.data, "/srv/lw");
  EXPECT_EQ(s.key_file, "/srv/lw/secret.key");
  EXPECT_EQ(s.config.downloads_dir, "/srv/lw/downloads");
  EXPECT_FALSE(s.downloads_given);
  EXPECT_EQ(s.config.uploads_dir, "/srv/lw/uploads");
  EXPECT_TRUE(s.database.empty()) << "SQLite in the data folder";
  EXPECT_TRUE(s.config.client_dir.empty());
  EXPECT_TRUE(s.config.allowed_origins.empty());
  EXPECT_TRUE(s.config.public_origin.empty());
  EXPECT_TRUE(s.config.preview_allowed_addresses.empty());
  EXPECT_FALSE(s.smtp) << "no relay: codes are answered as dev_code";
  EXPECT_EQ(s.threads, 4);
  // The figures the usage text promises.
  EXPECT_EQ(s.config.access_ttl_ms, 900 * 1000);
  EXPECT_EQ(s.config.refresh_ttl_ms, 2592000LL * 1000);
  EXPECT_EQ(s.config.email_code_resend_ms, 60 * 1000);
  EXPECT_EQ(s.config.ip_attempts, 30);
  EXPECT_EQ(s.config.previews_per_minute, 30);
  EXPECT_EQ(s.config.gif_origin, "https://tenor.googleapis.com");
  EXPECT_EQ(s.config.max_connections_per_address, 256u);
  EXPECT_EQ(s.config.header_timeout_ms, 20 * 1000);
  EXPECT_EQ(s.gateway_limits.max_sockets_per_user, 16u);
  // A machine that reports no core count still gets a thread.
  EXPECT_EQ(parse_with({}, {}, 0).settings.threads, 1);
}

TEST(Options, EveryOptionSetsItsSetting) {
  struct Case {
    Args args;
    std::function<void(const Settings&)> check;
  };
  const std::vector<Case> cases = {
      {{"--listen", "[::1]:0"},
       [](const Settings& s) {
         EXPECT_EQ(s.host, "::1");
         EXPECT_EQ(s.port, 0);
       }},
      {{"--listen", "0.0.0.0:65535"},
       [](const Settings& s) {
         EXPECT_EQ(s.host, "0.0.0.0");
         EXPECT_EQ(s.port, 65535);
       }},
      {{"--data", "/var/lw"},
       [](const Settings& s) {
         EXPECT_EQ(s.data, "/var/lw");
         EXPECT_EQ(s.key_file, "/var/lw/secret.key") << "the defaults follow the last --data";
         EXPECT_EQ(s.config.downloads_dir, "/var/lw/downloads");
       }},
      {{"--client-dir", "/opt/client"},
       [](const Settings& s) { EXPECT_EQ(s.config.client_dir, "/opt/client"); }},
      {{"--downloads-dir", "/opt/dl"},
       [](const Settings& s) {
         EXPECT_EQ(s.config.downloads_dir, "/opt/dl");
         EXPECT_TRUE(s.downloads_given);
       }},
      {{"--allow-origin", "lumenwick-app://app", "--allow-origin", "http://localhost:5173"},
       [](const Settings& s) {
         EXPECT_EQ(s.config.allowed_origins,
                   (std::vector<std::string>{"lumenwick-app://app", "http://localhost:5173"}));
       }},
      {{"--public-origin", "https://chat.example.org//"},
       [](const Settings& s) { EXPECT_EQ(s.config.public_origin, "https://chat.example.org"); }},
      {{"--access-ttl", "60"}, [](const Settings& s) { EXPECT_EQ(s.config.access_ttl_ms, 60'000); }},
      {{"--refresh-ttl", "3600"}, [](const Settings& s) { EXPECT_EQ(s.config.refresh_ttl_ms, 3'600'000); }},
      {{"--secret-key-file", "/etc/lw.key"}, [](const Settings& s) { EXPECT_EQ(s.key_file, "/etc/lw.key"); }},
      {{"--smtp-url", "smtp://mail.example.org:2525"},
       [](const Settings& s) {
         ASSERT_TRUE(s.smtp);
         EXPECT_EQ(s.smtp->host, "mail.example.org");
         EXPECT_EQ(s.smtp->port, 2525);
         EXPECT_EQ(s.smtp->from, "lumenwick@localhost");
       }},
      {{"--smtp-url", "smtp://mail.example.org", "--smtp-from", "noreply@example.org"},
       [](const Settings& s) {
         ASSERT_TRUE(s.smtp);
         EXPECT_EQ(s.smtp->port, 25);
         EXPECT_EQ(s.smtp->from, "noreply@example.org");
       }},
      {{"--smtp-from", "noreply@example.org"},
       [](const Settings& s) { EXPECT_FALSE(s.smtp) << "a sender without a relay"; }},
      {{"--email-code-resend", "0"}, [](const Settings& s) { EXPECT_EQ(s.config.email_code_resend_ms, 0); }},
      {{"--email-code-resend", "5"},
       [](const Settings& s) { EXPECT_EQ(s.config.email_code_resend_ms, 5000); }},
      {{"--login-attempts", "7"}, [](const Settings& s) { EXPECT_EQ(s.config.ip_attempts, 7); }},
      {{"--threads", "3"}, [](const Settings& s) { EXPECT_EQ(s.threads, 3); }},
      {{"--previews-per-minute", "9"}, [](const Settings& s) { EXPECT_EQ(s.config.previews_per_minute, 9); }},
      {{"--gif-origin", "https://gifs.example.org/"},
       [](const Settings& s) { EXPECT_EQ(s.config.gif_origin, "https://gifs.example.org"); }},
      {{"--max-connections-per-address", "4"},
       [](const Settings& s) { EXPECT_EQ(s.config.max_connections_per_address, 4u); }},
      {{"--header-timeout", "3600"},
       [](const Settings& s) { EXPECT_EQ(s.config.header_timeout_ms, 3'600'000); }},
      {{"--max-gateway-sockets-per-user", "2"},
       [](const Settings& s) { EXPECT_EQ(s.gateway_limits.max_sockets_per_user, 2u); }},
      {{"--database", "postgresql://lw:secret@db.example.org/chat"},
       [](const Settings& s) { EXPECT_EQ(s.database, "postgresql://lw:secret@db.example.org/chat"); }},
      {{"--uploads", "/srv/shared/uploads"},
       [](const Settings& s) { EXPECT_EQ(s.config.uploads_dir, "/srv/shared/uploads"); }},
      {{"--redis", "redis://:secret@cache.example.org:6380/2", "--database", "postgresql://lw@db/chat"},
       [](const Settings& s) { EXPECT_EQ(s.redis, "redis://:secret@cache.example.org:6380/2"); }},
      {{"--trusted-proxy", "10.0.0.2", "--trusted-proxy", "0:0:0:0:0:0:0:1"},
       [](const Settings& s) {
         EXPECT_EQ(s.config.trusted_proxies, (std::vector<std::string>{"10.0.0.2", "::1"}));
       }},
      {{"--preview-allow-address", "127.0.0.1", "--preview-allow-address", "0:0:0:0:0:0:0:1"},
       [](const Settings& s) {
         EXPECT_EQ(s.config.preview_allowed_addresses, (std::set<std::string>{"127.0.0.1", "::1"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    auto p = parse_with(c.args);
    ASSERT_EQ(p.action, Action::Run) << p.error;
    c.check(p.settings);
    // The usage text documents every option.
    EXPECT_NE(std::string(usage()).find("  " + c.args[0] + " "), std::string::npos);
  }
}

TEST(Options, RefusalsNameTheOptionAndTheValue) {
  struct Case {
    Args args;  // after the two required options
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      // The address may carry a password: it is not repeated.
      {{"--database", "mysql://lw:secret@db/chat"}, "bad --database (postgresql://USER@HOST/NAME)"},
      {{"--uploads", ""}, "bad --uploads (a folder)"},
      {{"--redis", "memcached://:secret@cache/0"},
       "bad --redis (redis://[:PASSWORD@]HOST[:PORT][/DB] or unix:///PATH)"},
      {{"--redis", "redis://:secret@cache:99999"},
       "bad --redis (redis://[:PASSWORD@]HOST[:PORT][/DB] or unix:///PATH)"},
      {{"--trusted-proxy", "proxy.internal"}, "bad --trusted-proxy proxy.internal (an IP address)"},
      {{"--redis", "redis://cache"},
       "--redis needs --database: the servers sharing a Redis share one PostgreSQL"},
      {{"--threads"}, "missing value after --threads"},
      {{"--listen", "127.0.0.1"}, "bad --listen 127.0.0.1"},
      {{"--listen", "127.0.0.1:"}, "bad --listen 127.0.0.1:"},
      {{"--listen", "127.0.0.1:65536"}, "bad --listen 127.0.0.1:65536"},
      {{"--listen", "127.0.0.1:-1"}, "bad --listen 127.0.0.1:-1"},
      {{"--listen", "127.0.0.1:80x"}, "bad --listen 127.0.0.1:80x"},
      {{"--access-ttl", "0"}, "bad --access-ttl 0"},
      {{"--access-ttl", "-5"}, "bad --access-ttl -5"},
      {{"--access-ttl", "15m"}, "bad --access-ttl 15m"},
      {{"--access-ttl", ""}, "bad --access-ttl "},
      {{"--refresh-ttl", "soon"}, "bad --refresh-ttl soon"},
      {{"--email-code-resend", "-1"}, "bad --email-code-resend -1"},
      {{"--email-code-resend", "00x"}, "bad --email-code-resend 00x"},
      {{"--login-attempts", "0"}, "bad --login-attempts 0"},
      {{"--threads", "0"}, "bad --threads 0"},
      {{"--previews-per-minute", "1.5"}, "bad --previews-per-minute 1.5"},
      {{"--max-connections-per-address", "0"}, "bad --max-connections-per-address 0"},
      {{"--header-timeout", "3601"}, "bad --header-timeout 3601"},
      {{"--header-timeout", "0"}, "bad --header-timeout 0"},
      {{"--max-gateway-sockets-per-user", "none"}, "bad --max-gateway-sockets-per-user none"},
      {{"--gif-origin", "http://gifs.example.org"},
       "bad --gif-origin http://gifs.example.org (https://HOST)"},
      {{"--gif-origin", "https://a.example; script-src *"},
       "bad --gif-origin https://a.example; script-src * (https://HOST)"},
      {{"--gif-origin", "https://a.example'"}, "bad --gif-origin https://a.example' (https://HOST)"},
      {{"--preview-allow-address", "localhost"}, "bad --preview-allow-address localhost"},
      {{"--smtp-url", "mail.example.org:25"}, "bad SMTP address mail.example.org:25 (smtp://HOST:PORT)"},
  };
  for (const auto& c : cases) {
    auto p = parse_with(c.args);
    EXPECT_EQ(p.action, Action::Refuse) << joined(c.args);
    EXPECT_EQ(p.error, c.error) << joined(c.args);
  }
}

TEST(Options, ListenAndDataAreBothRequired) {
  for (const Args& args :
       {Args{}, Args{"--listen", "127.0.0.1:0"}, Args{"--data", "/srv/lw"},
        Args{"--listen", "", "--data", "/srv/lw"}, Args{"--listen", "127.0.0.1:0", "--data", ""}}) {
    auto p = parse(args, {}, 4);
    EXPECT_EQ(p.action, Action::Refuse) << joined(args);
    EXPECT_EQ(p.error, "--listen and --data are required") << joined(args);
  }
}

// Options are read in order: help stops the reading, and so does the first refusal.
TEST(Options, HelpAndTheFirstRefusalStopTheReading) {
  struct Case {
    Args args;
    Action action;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--help"}, Action::ShowUsage, ""},
      {{"-h"}, Action::ShowUsage, ""},
      {{"--threads", "2", "--help", "--frobnicate"}, Action::ShowUsage, ""},
      {{"--frobnicate", "1", "--help"}, Action::Refuse, "unknown option --frobnicate"},
      {{"--threads", "0", "--access-ttl", "0"}, Action::Refuse, "bad --threads 0"},
      // "--help" as the value of an option is that option's value.
      {{"--client-dir", "--help"}, Action::Run, ""},
  };
  for (const auto& c : cases) {
    auto p = parse_with(c.args);
    EXPECT_EQ(p.action, c.action) << joined(c.args);
    EXPECT_EQ(p.error, c.error) << joined(c.args);
  }
  EXPECT_EQ(
      std::string(usage()).rfind("usage: lumenwick-server --listen ADDRESS:PORT --data DIR [options]\n", 0),
      0u);
}

TEST(Options, TheMailRelayComesFromTheEnvironmentUnlessAnOptionSaysOtherwise) {
  Environment env{"smtp://relay.local:26", "lw@relay.local"};
  auto from_env = parse_with({}, env);
  ASSERT_EQ(from_env.action, Action::Run) << from_env.error;
  ASSERT_TRUE(from_env.settings.smtp);
  EXPECT_EQ(from_env.settings.smtp->host, "relay.local");
  EXPECT_EQ(from_env.settings.smtp->port, 26);
  EXPECT_EQ(from_env.settings.smtp->from, "lw@relay.local");

  auto overridden = parse_with({"--smtp-url", "smtp://other.local", "--smtp-from", "x@other.local"}, env);
  ASSERT_TRUE(overridden.settings.smtp);
  EXPECT_EQ(overridden.settings.smtp->host, "other.local");
  EXPECT_EQ(overridden.settings.smtp->from, "x@other.local");

  auto bad = parse_with({}, Environment{"relay.local", std::nullopt});
  EXPECT_EQ(bad.action, Action::Refuse);
  EXPECT_EQ(bad.error, "bad SMTP address relay.local (smtp://HOST:PORT)");
  // A bad relay address in the environment is not checked before the required options are.
  EXPECT_EQ(parse({}, Environment{"relay.local", std::nullopt}, 4).error, "--listen and --data are required");
}

TEST(Options, TheTestClockIsAHiddenFlagWithoutValue) {
  EXPECT_FALSE(parse_with({}).settings.test_clock);
  for (const Args& args : {Args{"--test-clock"}, Args{"--test-clock", "--threads", "3"},
                           Args{"--threads", "3", "--test-clock"}}) {
    SCOPED_TRACE(joined(args));
    auto p = parse_with(args);
    ASSERT_EQ(p.action, Action::Run) << p.error;
    EXPECT_TRUE(p.settings.test_clock);
  }
  EXPECT_EQ(parse_with({"--test-clock", "--threads", "3"}).settings.threads, 3);
  // Not offered to those who run a real server.
  EXPECT_EQ(std::string(usage()).find("test-clock"), std::string::npos);
}

}  // namespace
}  // namespace lw::options
