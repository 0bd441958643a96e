// The binary itself: first line of output, clean stop on signals, refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "support/test_server.h"

namespace lw::test {
namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// `open_files`: a soft limit on descriptors to start the child with (0: the test's own).
Child spawn(std::vector<std::string> args, rlim_t open_files = 0) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (open_files) {
      rlimit lim{};
      getrlimit(RLIMIT_NOFILE, &lim);
      lim.rlim_cur = open_files;
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    args.insert(args.begin(), LW_SERVER_BIN);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(LW_SERVER_BIN, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  c.out = out[0];
  c.err = err[0];
  return c;
}

std::string read_line(int fd) {
  std::string line;
  char ch;
  while (read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// The port of the "Listening on http://ADDRESS:PORT" line.
unsigned short listening_port(const std::string& line) {
  std::smatch m;
  if (!std::regex_match(line, m, std::regex(R"(Listening on http://(\d+\.\d+\.\d+\.\d+):(\d+))"))) return 0;
  return static_cast<unsigned short>(std::stoi(m[2]));
}

// The soft and hard "Max open files" of a running process.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, std::regex(R"(^Max open files\s+(\S+)\s+(\S+))"))) return {m[1], m[2]};
  return {};
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Cli, PrintsTheAddressFirstAndStopsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    auto dir = make_temp_dir() / "data";  // missing: must be created
    auto child = spawn({"--listen", "127.0.0.1:0", "--data", dir.string()});
    auto line = read_line(child.out);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Listening on http://(\d+\.\d+\.\d+\.\d+):(\d+))")))
        << line;
    HttpClient c(static_cast<unsigned short>(std::stoi(m[2])));
    EXPECT_EQ(c.get("/api/users/me").status, 401);
    EXPECT_TRUE(std::filesystem::exists(dir / "lumenwick.db"));
    kill(child.pid, sig);
    EXPECT_EQ(wait_exit(child.pid), 0) << sig;
    std::filesystem::remove_all(dir.parent_path());
  }
}

TEST(Cli, UnknownOptionPrintsUsageAndExits2) {
  auto child = spawn({"--listen", "127.0.0.1:0", "--frobnicate", "1"});
  auto err = read_all(child.err);
  EXPECT_EQ(wait_exit(child.pid), 2);
  EXPECT_NE(err.find("unknown option --frobnicate"), std::string::npos) << err;
  EXPECT_NE(err.find("usage: lumenwick-server"), std::string::npos);
}

TEST(Cli, RefusesADataFolderWithANewerSchema) {
  auto dir = make_temp_dir();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "lumenwick.db").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version=999", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto child = spawn({"--listen", "127.0.0.1:0", "--data", dir.string()});
  auto err = read_all(child.err);
  EXPECT_EQ(wait_exit(child.pid), 1);
  EXPECT_NE(err.find("schema version 999, newer than this server knows"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

TEST(Cli, RaisesItsOpenFileLimitAndMakesItsDownloadsFolder) {
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_GT(own.rlim_max, 256u) << "the hard limit leaves nothing to raise";
  auto dir = make_temp_dir();
  auto child = spawn({"--listen", "127.0.0.1:0", "--data", dir.string()}, 256);
  ASSERT_NE(listening_port(read_line(child.out)), 0);
  auto [soft, hard] = open_file_limits(child.pid);
  EXPECT_FALSE(soft.empty());
  EXPECT_EQ(soft, hard) << "started with a soft limit of 256";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "downloads"));
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child.pid), 0);
  std::filesystem::remove_all(dir);
}

TEST(Cli, ServesDownloadsFromTheFolderItIsGiven) {
  auto dir = make_temp_dir();
  std::filesystem::create_directories(dir / "paquets");
  std::ofstream(dir / "paquets" / "lumenwick_3.17.0_amd64.deb") << "PAQUET";
  auto child = spawn({"--listen", "127.0.0.1:0", "--data", (dir / "data").string(), "--downloads-dir",
                      (dir / "paquets").string()});
  auto port = listening_port(read_line(child.out));
  ASSERT_NE(port, 0);
  HttpClient c(port);
  auto r = c.get("/downloads/lumenwick_3.17.0_amd64.deb");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "PAQUET");
  EXPECT_EQ(c.get("/downloads/autre.deb").status, 404);
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child.pid), 0);
  std::filesystem::remove_all(dir);
}

TEST(Cli, RefusesBadLimitValues) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"--max-connections-per-address", "0"},
      {"--max-connections-per-address", "beaucoup"},
      {"--header-timeout", "0"},
      {"--header-timeout", "-5"},
      {"--max-gateway-sockets-per-user", "0"},
      {"--gif-origin", "http://gifs.example"},
      {"--gif-origin", "https://gifs.example; script-src *"},
  };
  for (const auto& [option, value] : bad) {
    auto child = spawn({"--listen", "127.0.0.1:0", "--data", "/nonexistent", option, value});
    auto err = read_all(child.err);
    EXPECT_EQ(wait_exit(child.pid), 2) << option << " " << value;
    EXPECT_NE(err.find("bad " + option), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace lw::test
