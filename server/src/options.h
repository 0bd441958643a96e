#pragma once
// The server's command line: every setting with its default, read from argv and the environment.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/services.h"
#include "net/smtp_mailer.h"
#include "net/ws_limits.h"

namespace lw::options {

struct Settings {
  api::Config config;
  std::string host;  // brackets of an IPv6 address removed
  unsigned short port = 0;
  std::filesystem::path data;
  std::filesystem::path key_file;  // default: secret.key in the data folder
  // A PostgreSQL database shared by several servers; empty: SQLite in the data folder.
  std::string database;
  // A Redis shared by several servers (events, presence, tickets, limits); empty: none.
  std::string redis;
  // Default: downloads/ in the data folder, which the server then creates.
  bool downloads_given = false;
  std::optional<net::SmtpSettings> smtp;  // none: e-mail codes are answered as dev_code
  int threads = 1;
  net::WsLimits gateway_limits;
  // The clock may be moved forward through POST "/api/test/clock".
  bool test_clock = false;
};

// What the process environment may set.
struct Environment {
  std::optional<std::string> smtp_url;   // LW_SMTP_URL
  std::optional<std::string> smtp_from;  // LW_SMTP_FROM
  static Environment of_process();
};

struct Parsed {
  enum class Action { Run, ShowUsage, Refuse };
  Action action = Action::Run;
  Settings settings;  // Run only
  std::string error;  // Refuse only: printed before the usage text
};

// `args` without the program name; `cores` is the default number of network threads.
Parsed parse(const std::vector<std::string>& args, const Environment& env, unsigned cores);

const char* usage();

}  // namespace lw::options
