// Attachments end to end inside the server: the upload that completes a pending message, its
// refusals, the downloads' headers, the sweepers driven with a given time, and over real
// sockets an oversize body refused while it is read, without the server's memory growing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "features/uploads/sweep.h"
#include "protocol/protocol.h"
#include "support/files.h"
#include "support/harness.h"
#include "support/raw_connection.h"
#include "support/test_server.h"
#include "util/ids.h"

using namespace lw;
using namespace lw::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The length 16 is given because the header holds NUL bytes, at which a plain literal would stop.
// The text after it is no real image data, so tests using it rely on the header alone.
const std::string k_png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "pixels";
// This page and the drawing below would run script if a browser rendered them from the server's
// origin, which is why the download test wants them back as plain text attachments.
const std::string k_html = "<!DOCTYPE html><html><script>alert(document.cookie)</script></html>";
const std::string k_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"></svg>";
using Form = MultipartForm;
// In milliseconds, the unit of the manual clock and of the sweeper's time argument.
constexpr std::int64_t k_hour = 3600 * 1000;

// Turns "/uploads/ab.png" into "ab.png", which is also the file's name inside the uploads folder.
// The URL must start with that prefix, as its length is cut off unchecked.
std::string stored_of(const json& attachment) {
  std::string url = attachment["url"];
  return url.substr(std::string("/uploads/").size());
}

// Writes the row straight into the database, without going through the message route. A
// pending_until value makes the message wait for its files until that time; nullopt stores NULL,
// which marks a message that is complete.
std::int64_t insert_message(store::Database& db, std::int64_t server, std::int64_t channel,
                            std::int64_t author, std::int64_t now,
                            std::optional<std::int64_t> pending_until) {
  auto id = next_id();
  auto ok = db.write([&](store::Conn& c) {
    c.prepare(
         "INSERT INTO messages(id, channel_id, server_id, author_id, content, created_at, pending_until) "
         "VALUES (?1, ?2, ?3, ?4, 'avec fichiers', ?5, ?6)")
        .bind(1, id)
        .bind(2, channel)
        .bind(3, server)
        .bind(4, author)
        .bind(5, now)
        .bind(6, pending_until)
        .run();
    return true;
  });
  EXPECT_TRUE(ok);
  return id;
}

// A failed read, a missing row and a NULL column all come back as nullopt. A test that must tell a
// completed message from a deleted one therefore needs message_exists as well.
std::optional<std::int64_t> pending_of(store::Database& db, std::int64_t message) {
  auto r = db.read([&](store::Conn& c) -> std::optional<std::optional<std::int64_t>> {
    auto s = c.prepare("SELECT pending_until FROM messages WHERE id = ?1");
    s.bind(1, message);
    if (!s.step()) return std::nullopt;
    // The empty inner optional is returned inside a filled outer one, meaning that the row was
    // found but its column is NULL.
    return s.is_null(0) ? std::optional<std::int64_t>() : s.int64(0);
  });
  return r && *r ? **r : std::nullopt;
}

// A failed read also counts as false, so a false answer alone does not prove the row is gone.
bool message_exists(store::Database& db, std::int64_t message) {
  auto r = db.read([&](store::Conn& c) {
    return c.prepare("SELECT 1 FROM messages WHERE id = ?1").bind(1, message).step();
  });
  return r && *r;
}

// Fixture for requests sent through the harness, with two users in one server: ana, who owns it,
// and bob, who joins in SetUp. Members are initialised in the order they are declared and lean on
// one another: the harness reads the uploads path, the users need the harness, the server needs
// ana and the channel needs both.
class Uploads : public ::testing::Test {
 protected:
  fs::path uploads = make_temp_dir();
  Harness h{{.configure = [this](api::Config& c) {
    c.uploads_dir = uploads;
    c.allowed_origins = {"lumenwick-app://app"};
  }}};
  Harness::User ana = h.make_user("ana"), bob = h.make_user("bob");
  std::string server = h.create_server(ana);
  std::string channel = h.first_channel(ana, server);

  void SetUp() override { h.join(bob, server); }
  void TearDown() override {
    // Passing an error code keeps a failed clean-up from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(uploads, ec);
  }

  // The message falls due ten minutes after the harness clock's present time, a deadline the
  // sweeper test relies on.
  std::int64_t pending(const Harness::User& author) {
    return insert_message(*h.db, *parse_id(server), *parse_id(channel), *parse_id(author.id),
                          h.clock.now_ms(), h.clock.now_ms() + 10 * 60 * 1000);
  }
  // Giving in_channel puts the message under a channel it does not belong to, for the refusal
  // cases.
  std::string path(std::int64_t message, const std::string& in_channel = {}) {
    return "/servers/" + server + "/channels/" + (in_channel.empty() ? channel : in_channel) + "/messages/" +
           id_to_string(message) + "/attachments";
  }
  Reply upload(const Harness::User& who, const std::string& at, const std::string& body,
               const std::string& type = Form::type()) {
    // The content type is replaced in the header the request already has, not appended, so that
    // there are never two of them. If the request had none, type would have no effect.
    auto req = h.request("POST", at, &who);
    for (auto& [k, v] : req.headers)
      if (k == "content-type") v = type;
    req.body = body;
    return h.send(req);
  }
  Reply download(const std::string& stored, const std::string& origin = "") {
    auto req = h.request("GET", "/", nullptr);
    // The target is set after the request is built, so the path goes out exactly as written here,
    // including the malformed names some tests pass.
    req.target = "/uploads/" + stored;
    if (!origin.empty()) req.headers.emplace_back("origin", origin);
    return h.send(req);
  }
};

TEST_F(Uploads, CompletesThePendingMessageAndTellsTheChannel) {
  auto m = pending(ana);
  auto now = h.clock.now_ms();
  // A ttl_hours field applies to the file just before it: notes.md expires after 24 hours and
  // photo.png never does. The first name carries folder parts to show that they are dropped.
  auto r = upload(
      ana, path(m),
      Form().file("../../photo.png", k_png).file("notes.md", "# été\n").field("ttl_hours", "24").body());
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const auto& list = r.body["attachments"];
  ASSERT_EQ(list.size(), 2u);
  // The random part is 32 hex digits, and the extension follows the detected type and not the name
  // sent: notes.md is stored as .txt.
  std::regex stored_name("^/uploads/[0-9a-f]{32}\\.(png|txt)$");
  EXPECT_TRUE(std::regex_match(list[0]["url"].get<std::string>(), stored_name)) << list[0];
  EXPECT_EQ(list[0]["filename"], "photo.png");
  EXPECT_EQ(list[0]["content_type"], "image/png");
  EXPECT_EQ(list[0]["size"], k_png.size());
  EXPECT_TRUE(list[0]["expires_at"].is_null());
  EXPECT_TRUE(std::regex_match(list[1]["url"].get<std::string>(), stored_name)) << list[1];
  EXPECT_EQ(list[1]["content_type"], "text/plain");
  // The manual clock has not moved since now was read, so the expiry can be compared exactly: 24 ×
  // 3,600,000 ms later.
  EXPECT_EQ(list[1]["expires_at"], iso8601(now + 24 * k_hour));
  // The bytes on disk are the bytes sent, under the random name only.
  EXPECT_EQ(read_file(uploads / stored_of(list[0])), k_png);
  EXPECT_EQ(read_file(uploads / stored_of(list[1])), "# été\n");
  EXPECT_EQ(files_in(uploads).size(), 2u);
  // Uploads in progress go through this subfolder; nothing may stay there once the request has
  // been answered.
  EXPECT_TRUE(files_in(uploads / "incoming").empty());
  EXPECT_EQ(h.count("attachments"), 2);
  EXPECT_EQ(pending_of(*h.db, m), std::nullopt);

  auto* e = h.hub.last(std::string(protocol::type::MESSAGE_ATTACHMENT_ADDED));
  // Must be an ASSERT, as the lines after it dereference the event.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(e->to.id, *parse_id(channel));
  EXPECT_EQ(e->data["channel_id"], channel);
  EXPECT_EQ(e->data["message_id"], id_to_string(m));
  EXPECT_EQ(e->data["attachments"], list);

  // Served from the name, as stored.
  auto d = download(stored_of(list[0]));
  EXPECT_EQ(d.status, 200);
  EXPECT_EQ(d.response.file, uploads / stored_of(list[0]));
  EXPECT_EQ(d.response.header("Content-Type"), "image/png");
  EXPECT_EQ(d.response.header("Content-Disposition"), "inline");
}

TEST_F(Uploads, TheSingularFieldNameIsAcceptedToo) {
  auto m = pending(ana);
  // The third argument is the form field's name, here "file" instead of "files".
  auto r = upload(ana, path(m), Form().file("a.pdf", "%PDF-1.4 ...", "file").body());
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["attachments"][0]["content_type"], "application/pdf");
  EXPECT_TRUE(r.body["attachments"][0]["url"].get<std::string>().ends_with(".pdf"));
}

// The declared type is only believed where the bytes agree. Two identical WebM bodies become audio
// or video according to what the sender says, while plain text declared as audio stays text.
TEST_F(Uploads, ARecordingDeclaredAsSoundIsStoredAsSound) {
  // A WebM header: the bytes say "WebM", the recorder says it holds sound only.
  const std::string webm = std::string("\x1A\x45\xDF\xA3", 4) + "webm-recording";
  auto m = pending(ana);
  auto r = upload(ana, path(m),
                  Form()
                      .file("voice-1.webm", webm, "file", "audio/webm;codecs=opus")
                      .file("clip.webm", webm, "files", "video/webm")
                      .file("fake.webm", "plain text", "files", "audio/webm")
                      .body());
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const auto& list = r.body["attachments"];
  ASSERT_EQ(list.size(), 3u);
  // The codecs parameter is dropped from the stored type.
  EXPECT_EQ(list[0]["content_type"], "audio/webm");
  EXPECT_EQ(list[1]["content_type"], "video/webm");
  EXPECT_EQ(list[2]["content_type"], "text/plain");
  auto d = download(stored_of(list[0]));
  EXPECT_EQ(d.response.header("Content-Type"), "audio/webm");
}

// Runs many bad uploads against the same pending message. Someone else's message or a completed
// one gives 403, a message not found in the channel 404, and a malformed form 400. After each case
// the loop checks that no row or file was added and that the message still waits, so each case
// starts from the same state.
TEST_F(Uploads, RefusalsLeaveNothingBehind) {
  auto other_channel =
      h.call("POST", "/servers/" + server + "/channels", &ana, {{"name", "autre"}, {"type", "text"}});
  ASSERT_EQ(other_channel.status, 201) << other_channel.body.dump();
  auto anas = pending(ana);
  // No deadline, so this message is already complete and can take no more files.
  auto done = insert_message(*h.db, *parse_id(server), *parse_id(channel), *parse_id(ana.id),
                             h.clock.now_ms(), std::nullopt);
  std::string eleven;
  Form many;
  // One more than the ten files a message may take at most would still be tiny here, so only the
  // count can be the reason for refusal.
  for (int i = 0; i < 11; ++i) many.file("f" + std::to_string(i) + ".txt", "x");
  struct Case {
    const char* label;
    const Harness::User* who;
    std::string at;
    std::string body;
    std::string type;
    int status;
  };
  // Lifetimes must be whole numbers from a fixed set, so "24h" fails although 24 is allowed
  // elsewhere. One placed before any file fails too, having no file to apply to.
  const Case cases[] = {
      {"not the author", &bob, path(anas), Form().file("a.txt", "a").body(), Form::type(), 403},
      {"not pending any more", &ana, path(done), Form().file("a.txt", "a").body(), Form::type(), 403},
      {"message of another channel", &ana, path(anas, other_channel.body["id"]),
       Form().file("a.txt", "a").body(), Form::type(), 404},
      {"unknown message", &ana, path(next_id()), Form().file("a.txt", "a").body(), Form::type(), 404},
      {"lifetime outside the set", &ana, path(anas), Form().file("a.txt", "a").field("ttl_hours", "2").body(),
       Form::type(), 400},
      {"lifetime not a number", &ana, path(anas), Form().file("a.txt", "a").field("ttl_hours", "24h").body(),
       Form::type(), 400},
      {"lifetime before any file", &ana, path(anas),
       Form().field("ttl_hours", "24").file("a.txt", "a").body(), Form::type(), 400},
      {"eleven files", &ana, path(anas), many.body(), Form::type(), 400},
      {"no file at all", &ana, path(anas), Form().field("note", "x").body(), Form::type(), 400},
      {"not multipart", &ana, path(anas), "{}", "application/json", 400},
      {"body cut short", &ana, path(anas), Form().file("a.txt", "a").body().substr(0, 100), Form::type(),
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = upload(*c.who, c.at, c.body, c.type);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
    EXPECT_TRUE(r.body["error"].is_string());
    EXPECT_EQ(h.count("attachments"), 0);
    EXPECT_TRUE(files_in(uploads).empty());
    EXPECT_TRUE(files_in(uploads / "incoming").empty());
    // A refusal must not use up the message: its author can still try again with a correct form.
    EXPECT_TRUE(pending_of(*h.db, anas).has_value());
  }
}

TEST_F(Uploads, DownloadsOnlyForWellFormedLiveNames) {
  auto m = pending(ana);
  auto r = upload(ana, path(m), Form().file("a.txt", "bonjour").field("ttl_hours", "1").body());
  ASSERT_EQ(r.status, 200);
  auto name = stored_of(r.body["attachments"][0]);
  EXPECT_EQ(download(name).status, 200);
  // In turn: a path leading out of the folder, a name one digit short, one with a longer
  // extension, and a well-formed name that was never stored. All get the same 404.
  for (const std::string& bad :
       {std::string("../lumenwick.db"), name.substr(1), name + "x", std::string(32, 'a') + ".txt"})
    EXPECT_EQ(download(bad).status, 404) << bad;
  // The clock now stands exactly on the expiry time, which already counts as expired. The test
  // runs no sweep, so the download itself has to check the lifetime.
  h.clock.advance_ms(k_hour);
  EXPECT_EQ(download(name).status, 404);
}

TEST_F(Uploads, TheDesktopPageMayReadFilesOtherSitesMayNot) {
  auto m = pending(ana);
  auto r = upload(ana, path(m), Form().file("a.txt", "bonjour").body());
  ASSERT_EQ(r.status, 200);
  auto name = stored_of(r.body["attachments"][0]);
  // This origin is the one the fixture lists in allowed_origins.
  auto desktop = download(name, "lumenwick-app://app").response;
  EXPECT_EQ(desktop.header("Access-Control-Allow-Origin"), "lumenwick-app://app");
  EXPECT_EQ(desktop.header("Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(desktop.header("Vary"), "Origin");
  // An origin outside the list gets no permission header, so a browser will not let that page's
  // script read the answer.
  EXPECT_FALSE(
      download(name, "https://evil.example").response.header("Access-Control-Allow-Origin").has_value());
  auto plain = download(name).response;
  EXPECT_FALSE(plain.header("Access-Control-Allow-Origin").has_value());
  // A copy cached for an image tag must not answer the page's own read.
  EXPECT_EQ(plain.header("Vary"), "Origin");
}

TEST_F(Uploads, SweeperRemovesFilesPastTheirLifetime) {
  auto m = pending(ana);
  auto now = h.clock.now_ms();
  // The lifetime stands between the two files and so belongs to short.txt alone; kept.txt has
  // none.
  auto r = upload(ana, path(m),
                  Form().file("short.txt", "a").field("ttl_hours", "1").file("kept.txt", "b").body());
  ASSERT_EQ(r.status, 200);
  auto short_lived = stored_of(r.body["attachments"][0]), kept = stored_of(r.body["attachments"][1]);

  // One millisecond before the hour is up nothing may go; at exactly now + 3,600,000 the file is
  // due. The time is passed as an argument, so the harness clock stays where it is.
  auto early = api::uploads::sweep(h.services(), now + k_hour - 1);
  EXPECT_EQ(early.expired, 0);
  EXPECT_TRUE(fs::exists(uploads / short_lived));

  auto due = api::uploads::sweep(h.services(), now + k_hour);
  EXPECT_EQ(due.expired, 1);
  EXPECT_EQ(due.removed, 1);
  EXPECT_FALSE(fs::exists(uploads / short_lived));
  EXPECT_TRUE(fs::exists(uploads / kept));
  EXPECT_EQ(h.count("attachments"), 1);
  // The trash table is empty again after the sweep, so the next one has nothing left to remove for
  // this file.
  EXPECT_EQ(h.count("upload_trash"), 0);
}

TEST_F(Uploads, SweeperEmptiesTheTrashOfDeletedMessages) {
  auto m = pending(ana);
  auto r = upload(ana, path(m), Form().file("a.txt", "a").file("b.png", k_png).body());
  ASSERT_EQ(r.status, 200);
  // Deleting the message row directly is enough to put its two files in upload_trash. They stay on
  // disk until a sweep removes them, as the counts below show.
  ASSERT_TRUE(h.db->write([&](store::Conn& c) {
    c.prepare("DELETE FROM messages WHERE id = ?1").bind(1, m).run();
    return true;
  }));
  EXPECT_EQ(h.count("upload_trash"), 2);
  EXPECT_EQ(files_in(uploads).size(), 2u);
  // Trash needs no waiting time: a sweep at the present moment already clears it.
  auto swept = api::uploads::sweep(h.services(), h.clock.now_ms());
  EXPECT_EQ(swept.removed, 2);
  EXPECT_TRUE(files_in(uploads).empty());
  EXPECT_EQ(h.count("upload_trash"), 0);
}

TEST_F(Uploads, SweeperDeletesPendingMessagesWhoseFilesNeverCame) {
  auto now = h.clock.now_ms();
  auto waiting = pending(ana);  // due at now + 10 min
  auto completed = pending(bob);
  ASSERT_EQ(upload(bob, path(completed), Form().file("a.txt", "a").body()).status, 200);
  // Drops the events of the upload above, so that whatever is found later came from the sweeps.
  h.hub.events.clear();

  // A pending message survives the very millisecond of its deadline, 600,000 ms after now, and
  // goes one later. File lifetimes differ: they end at the exact time.
  EXPECT_EQ(api::uploads::sweep(h.services(), now + 10 * 60 * 1000).abandoned, 0);
  EXPECT_TRUE(message_exists(*h.db, waiting));
  EXPECT_EQ(h.hub.last(std::string(protocol::type::MESSAGE_DELETE)), nullptr);

  EXPECT_EQ(api::uploads::sweep(h.services(), now + 10 * 60 * 1000 + 1).abandoned, 1);
  EXPECT_FALSE(message_exists(*h.db, waiting));
  // Completing the upload cleared bob's deadline, so the same sweep leaves his message alone
  // although both were due together.
  EXPECT_TRUE(message_exists(*h.db, completed));
  auto* e = h.hub.last(std::string(protocol::type::MESSAGE_DELETE));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(e->data["channel_id"], channel);
  EXPECT_EQ(e->data["message_id"], id_to_string(waiting));
  // Too late now: the upload finds nothing to complete.
  EXPECT_EQ(upload(ana, path(waiting), Form().file("a.txt", "a").body()).status, 404);
}

// ---- Over real sockets ----

long status_kib(const char* key) {
  // Reads one figure from Linux's process status. The key includes its colon; for a line such as
  // "VmRSS:   1234 kB", stol skips the blanks after it and stops before the unit, giving 1234.
  // Returns -1 when no line starts with the key.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key) + 1));
  return -1;
}

// Fixture for the same uploads over real connections, with the server running inside the test
// process. The uploads path is declared before the server, whose configuration reads it, and the
// client after the server, whose port it needs.
class UploadSockets : public ::testing::Test {
 protected:
  fs::path uploads = make_temp_dir();
  TestServer srv{{.configure = [this](api::Config& c) { c.uploads_dir = uploads; }}};
  HttpClient http = srv.client();
  std::string token, server, channel;
  std::int64_t message = 0;

  void SetUp() override {
    token = register_user(http, "ana", "ana@example.org")["access_token"];
    auto s = http.post("/api/servers", {{"name", "Forge"}}, bearer(token));
    ASSERT_EQ(s.status, 201) << s.body;
    server = s.json()["id"];
    auto detail = http.get("/api/servers/" + server, bearer(token));
    channel = detail.json()["channels"][0]["id"];
    auto me = http.get("/api/users/me", bearer(token)).json();
    // Only the pending message is written directly into the database; the user, the server and its
    // channel come from the API.
    message = insert_message(srv.db(), *parse_id(server), *parse_id(channel),
                             *parse_id(me["id"].get<std::string>()), srv.clock.now_ms(),
                             srv.clock.now_ms() + 10 * 60 * 1000);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(uploads, ec);
  }
  // The complete path with its /api prefix, as raw connections send it unchanged.
  std::string target() const {
    return "/api/servers/" + server + "/channels/" + channel + "/messages/" + id_to_string(message) +
           "/attachments";
  }
  HttpResult post(const std::string& body) const {
    auto headers = bearer(token);
    headers.push_back({"Content-Type", Form::type()});
    return http.request("POST", target(), body, headers);
  }
};

TEST_F(UploadSockets, AnOversizeFileIsRefusedWhileReadWithoutTheServerHoldingIt) {
  // Peak memory from now on (Linux resets the high-water mark on "5").
  {
    int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "5", 1), 1);
    ::close(fd);
  }
  // Server and test share one process, so this figure and the peak include the test's own buffers.
  long rss_before = status_kib("VmRSS:");
  const std::uint64_t file_size = 60ull * 1024 * 1024;
  // The multipart framing is written by hand so that the 60 MiB body can be streamed and never
  // exists in memory as a whole, which would spoil the measurement.
  std::string head = "--" + std::string(Form::k_boundary) +
                     "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"big.bin\"\r\n\r\n";
  std::string tail = "\r\n--" + std::string(Form::k_boundary) + "--\r\n";
  RawConnection conn(srv.port);
  // The declared length is the true total of head, file and tail, so the request is well formed
  // and only its size can be refused.
  ASSERT_TRUE(conn.send("POST " + target() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.port) +
                        "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: " + Form::type() +
                        "\r\nContent-Length: " + std::to_string(head.size() + file_size + tail.size()) +
                        "\r\n\r\n" + head));
  // One 1 MiB block is sent up to 60 times, keeping the test's own share of the memory small.
  const std::string chunk(1024 * 1024, 'z');
  std::uint64_t sent = 0;
  while (sent < file_size && conn.send(chunk)) sent += chunk.size();
  // The result is ignored because the server may have refused and stopped reading by now; the loop
  // above ends early on a failed send for the same reason.
  conn.send(tail);
  EXPECT_EQ(conn.read_answer(), 413);
  EXPECT_NE(conn.last_answer().find("Fichier trop volumineux"), std::string::npos) << conn.last_answer();
  EXPECT_TRUE(conn.wait_closed());
  long peak = status_kib("VmHWM:");
  // The allowance is 8 MiB over the starting figure, far below the 60 MiB sent, so a server that
  // collected the body in memory would fail here.
  EXPECT_LT(peak - rss_before, 8 * 1024) << "peak " << peak << " KiB, before " << rss_before << " KiB";
  EXPECT_TRUE(files_in(uploads / "incoming").empty());
  EXPECT_TRUE(files_in(uploads).empty());
  EXPECT_TRUE(pending_of(srv.db(), message).has_value());
}

TEST_F(UploadSockets, ADeclaredLengthAboveTheCapIsRefusedBeforeTheBody) {
  RawConnection conn(srv.port);
  // Declares 300 MiB, 314,572,800 bytes, and sends none of them. The answer can thus only come
  // from the headers; a server waiting for the body would leave the test without its 413.
  ASSERT_TRUE(conn.send("POST " + target() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.port) +
                        "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: " + Form::type() +
                        "\r\nContent-Length: " + std::to_string(300ull * 1024 * 1024) + "\r\n\r\n"));
  EXPECT_EQ(conn.read_answer(), 413);
  EXPECT_TRUE(conn.wait_closed());
}

// Uploads a page, a drawing, a picture and a file with a hostile name, then fetches them over
// HTTP. Only the picture may be shown inline; the others come back as plain text to be saved, with
// their bytes unchanged.
TEST_F(UploadSockets, PagesAndDrawingsAreServedAsHarmlessAttachments) {
  auto up = post(Form()
                     .file("page.html", k_html)
                     .file("drawing.svg", k_svg)
                     .file("photo.png", k_png)
                     .raw_part("form-data; name=\"files\"; filename=\"x\"; "
                               "filename*=UTF-8''..%2F..%2Fevil%0D%0AX-Injected%3A%201%22%0A.txt",
                               "bonjour")
                     .body());
  ASSERT_EQ(up.status, 200) << up.body;
  auto list = up.json()["attachments"];
  ASSERT_EQ(list.size(), 4u);
  // The filename* form wins over the plain "x". Decoded, it holds folder parts, line breaks and a
  // quote; the folders go, then the control characters and the quote, leaving one harmless line
  // that cannot start a new header.
  EXPECT_EQ(list[3]["filename"], "evilX-Injected: 1.txt");
  struct Expect {
    const char* type;
    std::string disposition;
  };
  // Attachments carry the name twice, quoted and percent-encoded, so the space and colon of the
  // last one become %20 and %3A in the second form.
  const Expect expected[] = {
      {"text/plain; charset=utf-8", "attachment; filename=\"page.html\"; filename*=UTF-8''page.html"},
      {"text/plain; charset=utf-8", "attachment; filename=\"drawing.svg\"; filename*=UTF-8''drawing.svg"},
      {"image/png", "inline"},
      {"text/plain; charset=utf-8",
       "attachment; filename=\"evilX-Injected: 1.txt\"; filename*=UTF-8''evilX-Injected%3A%201.txt"},
  };
  const std::string sent[] = {k_html, k_svg, k_png, "bonjour"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(list[i].dump());
    auto url = list[i]["url"].get<std::string>();
    // The random name is made of hex digits, which cannot spell "html" or "svg", so a match could
    // only come from the extension.
    EXPECT_EQ(url.find("html"), std::string::npos);
    EXPECT_EQ(url.find("svg"), std::string::npos);
    auto r = http.get(url);  // no session: the name is the key
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, sent[i]);
    EXPECT_EQ(r.header("content-type"), expected[i].type);
    EXPECT_EQ(r.header("content-disposition"), expected[i].disposition);
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(r.header("content-security-policy"), "sandbox");
    // Had the line break in the file name reached the response, this header would exist.
    EXPECT_EQ(r.header("x-injected"), std::nullopt);
  }
  // A well-formed name that was never stored, so the 404 does not come from a check of its shape.
  EXPECT_EQ(http.get("/uploads/" + std::string(32, '0') + ".txt").status, 404);
}

}  // namespace
