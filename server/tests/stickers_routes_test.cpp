// Stickers and the commands list through the routes in-process: the type read from the bytes
// only, the limits refused without leaving a file behind, and the stored image served back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/database.h"
#include "support/files.h"
#include "support/harness.h"
#include "support/test_server.h"
#include "util/ids.h"

using namespace lw;
using namespace lw::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The explicit length is needed because the literal holds zero bytes, where a plain C string would
// end. The 16 bytes are the 8 of the signature, a 4-byte length and "IHDR"; what follows is
// filler, so a test that passes shows that the image is not decoded.
const std::string k_png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "pixels";
// 6 bytes of signature and 7 of screen descriptor make the 13.
const std::string k_gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + "frames";
// "RIFF", a 4-byte size, "WEBP" and "VP8 " make 16 bytes. RIFF is a container shared with other
// formats, so the first four bytes do not settle the type.
const std::string k_webp = std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) + "image";
const std::string k_html = "<!DOCTYPE html><html><script>alert(document.cookie)</script></html>";
// 524288 bytes, and the limit itself is still accepted.
constexpr std::size_t k_limit = 512 * 1024;

// A sticker's form: its name (when given) and its file.
std::string form(const std::optional<std::string>& name, const std::string& filename, const std::string& type,
                 const std::string& data) {
  MultipartForm f;
  // Without a name the part is left out altogether, which is a different case from a name that is
  // blank.
  if (name) f.field("name", *name);
  return f.file(filename, data, "file", type).body();
}

// Members are built in order: uploads before h, whose configuration reads it, then the users, then
// the server that ana creates. Each test gets a fresh set.
class Stickers : public ::testing::Test {
 protected:
  fs::path uploads = make_temp_dir();
  Harness h{{.configure = [this](api::Config& c) { c.uploads_dir = uploads; }}};
  Harness::User ana = h.make_user("ana"), bob = h.make_user("bob");
  std::string server = h.create_server(ana);

  // Bob is a plain member, with no role of his own until a test gives him one.
  void SetUp() override { h.join(bob, server); }
  // The error_code overload keeps a failed cleanup from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(uploads, ec);
  }

  std::string path() const { return "/servers/" + server + "/stickers"; }
  // Builds the request without a body, then swaps its content type for the multipart one, boundary
  // included, so that the form can be parsed.
  Reply add(const Harness::User& who, const std::string& body) {
    auto req = h.request("POST", path(), &who);
    for (auto& [k, v] : req.headers)
      if (k == "content-type") v = MultipartForm::type();
    req.body = body;
    return h.send(req);
  }
  // Fetches without a user, by putting the url from an earlier answer in place of the target.
  Reply download(const std::string& url) {
    auto req = h.request("GET", "/", nullptr);
    req.target = url;
    return h.send(req);
  }
};

TEST_F(Stickers, TheTypeComesFromTheBytesAndEveryRefusalLeavesNoFile) {
  struct Case {
    const char* label;
    std::optional<std::string> name;
    std::string filename, declared, data;
    int status;
    std::string content_type;  // stored type, when accepted
  };
  // The accepted cases come first, so each refusal is checked against a folder that already holds
  // their files. The size cases fill up from k_png: the largest is exactly 524288 bytes, and one
  // more gives 413.
  const Case cases[] = {
      {"png", "chat", "chat.png", "image/png", k_png, 201, "image/png"},
      {"gif", "danse", "danse.gif", "image/gif", k_gif, 201, "image/gif"},
      {"webp", "  pouce  ", "pouce.webp", "image/webp", k_webp, 201, "image/webp"},
      {"png renamed .gif", "faux", "faux.gif", "image/gif", k_png, 201, "image/png"},
      {"the largest allowed", "lourd", "lourd.png", "image/png",
       k_png + std::string(k_limit - k_png.size(), 'x'), 201, "image/png"},
      {"html named .png", "page", "page.png", "image/png", k_html, 400, ""},
      {"riff that is not webp", "son", "son.webp", "image/webp", std::string("RIFF\0\0\0\0WAVEfmt ", 16), 400,
       ""},
      {"one byte over", "trop", "trop.png", "image/png", k_png + std::string(k_limit + 1 - k_png.size(), 'x'),
       413, ""},
      {"empty name", "   ", "a.png", "image/png", k_png, 400, ""},
      {"no name", std::nullopt, "a.png", "image/png", k_png, 400, ""},
      {"51 characters", std::string(51, 'n'), "a.png", "image/png", k_png, 400, ""},
  };
  // Counts the files that should be on disk: it reaches 5 after the accepted cases and must stay
  // there through the refusals.
  int accepted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = add(ana, form(c.name, c.filename, c.declared, c.data));
    ASSERT_EQ(r.status, c.status) << r.body.dump();
    if (c.status != 201) {
      EXPECT_TRUE(r.body["error"].is_string());
      EXPECT_EQ(files_in(uploads, true).size(), static_cast<std::size_t>(accepted));
      continue;
    }
    ++accepted;
    auto name = *c.name;
    // Trims the expected name as the server should: "  pouce  " loses its two leading spaces here,
    // then the next line cuts after the last letter, leaving "pouce".
    name = name.substr(name.find_first_not_of(' '));
    EXPECT_EQ(r.body["name"], name.substr(0, name.find_last_not_of(' ') + 1));
    std::string url = r.body["url"];
    ASSERT_EQ(url.rfind("/uploads/", 0), 0u) << url;
    auto got = download(url);
    ASSERT_EQ(got.status, 200);
    // For the PNG sent as faux.gif this must be image/png, whatever the name and the declared type
    // said.
    EXPECT_EQ(got.response.header("Content-Type"), c.content_type);
    // The route answers with the path of a file and not with a body, so the bytes are read from
    // disk to compare them.
    ASSERT_TRUE(got.response.file);
    EXPECT_EQ(read_file(*got.response.file), c.data);
  }
  // The messages are checked apart from the table, which looks only at the status and at the error
  // being a string. This file is over the limit by the 22 bytes of k_png.
  EXPECT_EQ(add(ana, form("x", "a.png", "image/png", k_png + std::string(k_limit, 'x'))).body["error"],
            "Sticker trop lourd (512 Ko maximum)");
  EXPECT_EQ(add(ana, form("x", "a.png", "image/png", k_html)).body["error"],
            "Format non pris en charge : PNG, WEBP ou GIF");
  EXPECT_EQ(add(ana, form(std::string(51, 'n'), "a.png", "image/png", k_png)).body["error"],
            "Nom du sticker invalide (1 à 50 caractères)");

  // Listed oldest first, to every member, as they were answered.
  auto list = h.call("GET", path(), &bob);
  ASSERT_EQ(list.status, 200) << list.body.dump();
  ASSERT_EQ(list.body.size(), static_cast<std::size_t>(accepted));
  EXPECT_EQ(list.body[0]["name"], "chat");
  // Third in the list because it was the third accepted, and stored under its trimmed name.
  EXPECT_EQ(list.body[2]["name"], "pouce");
  for (const auto& s : list.body) EXPECT_TRUE(s.contains("id") && s.contains("url"));
}

// A member without the right gets 403, while someone outside the server gets 404 for adding as
// well as for reading.
TEST_F(Stickers, OnlyManagersAddAndOnlyMembersSee) {
  auto refused = add(bob, form("chat", "chat.png", "image/png", k_png));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["error"], "Permissions insuffisantes");
  auto carol = h.make_user("carol");
  EXPECT_EQ(add(carol, form("chat", "chat.png", "image/png", k_png)).status, 404);
  EXPECT_EQ(h.call("GET", path(), &carol).status, 404);
  EXPECT_EQ(h.call("GET", "/servers/" + server + "/commands", &carol).status, 404);
  // The refusals above must have left neither a file nor a row.
  EXPECT_TRUE(files_in(uploads, true).empty());
  EXPECT_EQ(h.count("stickers"), 0);

  // The right given through a role is enough.
  auto made = h.call("POST", "/servers/" + server + "/roles", &ana, {{"name", "stickers"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  std::string role = made.body["id"];
  // Permissions are a bit mask, and 1 << 5 is 32. Bob was refused before holding this role and is
  // accepted after, with nothing else changed.
  ASSERT_EQ(h.call("PATCH", "/servers/" + server + "/roles/" + role, &ana, {{"permissions", 1 << 5}}).status,
            200);
  ASSERT_EQ(h.call("PUT", "/servers/" + server + "/members/" + bob.id + "/roles/" + role, &ana).status, 200);
  EXPECT_EQ(add(bob, form("chat", "chat.png", "image/png", k_png)).status, 201);

  auto commands = h.call("GET", "/servers/" + server + "/commands", &bob);
  EXPECT_EQ(commands.status, 200);
  // An empty list must be an empty array, not null.
  EXPECT_EQ(commands.body, json::array());
}

TEST_F(Stickers, SixtyPerServer) {
  // 59 rows are written straight to the database, with no files behind them, so only the uploads
  // at the limit go through the route. The names n0 to n58 keep stored_name distinct.
  for (int i = 0; i < 59; ++i)
    ASSERT_TRUE(h.db->write([&](store::Conn& c) {
      c.prepare(
           "INSERT INTO stickers (id, server_id, name, stored_name, content_type, size, created_by, "
           "created_at) "
           "VALUES (?1, ?2, 's', ?3, 'image/png', 1, ?4, 0)")
          .bind(1, next_id())
          .bind(2, *parse_id(server))
          .bind(3, "n" + std::to_string(i))
          .bind(4, *parse_id(ana.id))
          .run();
      return true;
    }));
  // The sixtieth is still accepted: 59 rows plus this one reach the limit without passing it.
  ASSERT_EQ(add(ana, form("soixante", "a.png", "image/png", k_png)).status, 201);
  // Taken after the sixtieth upload, so that any file left by the refused one would raise the
  // count.
  auto before = files_in(uploads, true).size();
  auto r = add(ana, form("de trop", "a.png", "image/png", k_png));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Limite de 60 stickers atteinte");
  EXPECT_EQ(files_in(uploads, true).size(), before);
  EXPECT_EQ(h.count("stickers"), 60);
}

}  // namespace
