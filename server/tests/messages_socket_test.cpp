// Who hears about a channel's messages, over real sockets: every session of every member who may
// view the channel, subscribed or not, and nobody an overwrite keeps out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/protocol.h"
#include "support/test_server.h"
#include "support/ws_client.h"

using namespace lw;
using namespace lw::test;
using nlohmann::json;

namespace {

struct MessagesSocketTest : ::testing::Test {
  std::unique_ptr<TestServer> server;
  HttpClient http{0};
  struct Person {
    std::string id, token;
  };
  Person alice, bob, carol;
  std::string server_id, channel_id;

  void SetUp() override {
    TestServerOptions options;
    options.with_gateway = true;
    server = std::make_unique<TestServer>(options);
    http = server->client();
    alice = person("alice");
    bob = person("bob");
    carol = person("carol");
    auto made = http.post("/api/servers", {{"name", "Forge"}}, bearer(alice.token));
    ASSERT_EQ(made.status, 201) << made.body;
    server_id = made.json()["id"];
    channel_id = http.get("/api/servers/" + server_id, bearer(alice.token)).json()["channels"][0]["id"];
    auto invite = http.post("/api/servers/" + server_id + "/invites", {{"max_age", 0}}, bearer(alice.token));
    for (const auto* p : {&bob, &carol}) {
      auto joined = http.post("/api/servers/join/" + std::string(invite.json()["code"]), json::object(),
                              bearer(p->token));
      ASSERT_EQ(joined.status, 200) << joined.body;
    }
  }

  Person person(const std::string& name) {
    auto r = register_user(http, name, name + "@example.org");
    return {r["user"]["id"], r["access_token"]};
  }

  HttpResult call(const std::string& method, const std::string& path, const Person& who,
                  const json& body = json::object()) {
    return http.request(method, "/api" + path, body.dump(), bearer(who.token));
  }

  std::unique_ptr<WsClient> open(const Person& who) {
    auto t = http.post("/api/auth/ws-ticket", json::object(), bearer(who.token));
    EXPECT_EQ(t.status, 200) << t.body;
    auto s = std::make_unique<WsClient>();
    EXPECT_TRUE(s->open(server->port, t.json()["ticket"]));
    EXPECT_TRUE(s->read_type("PRESENCE_INIT"));
    return s;
  }

  void subscribe(WsClient& s, const std::string& channel) {
    auto ch = std::stoll(channel);
    auto before = server->hub().subscriber_count(ch);
    s.send_json({{"type", "SUBSCRIBE_CHANNEL"}, {"channel_id", channel}});
    // No acknowledgement exists; the hub's own count says when it took effect.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server->hub().subscriber_count(ch) == before) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "subscription never took effect";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(MessagesSocketTest, EveryReaderHearsTheChannelAndAnOverwriteKeepsOthersOut) {
  // Carol may not view the channel; a second channel stays open to her.
  auto deny = call("PUT", "/channels/" + channel_id + "/permissions/" + carol.id, alice,
                   {{"target_type", "member"}, {"allow", 0}, {"deny", lw::protocol::perm::VIEW_CHANNEL}});
  ASSERT_EQ(deny.status, 200) << deny.body;
  auto open_channel =
      call("POST", "/servers/" + server_id + "/channels", alice, {{"name", "ouvert"}, {"type", "text"}});
  ASSERT_EQ(open_channel.status, 201) << open_channel.body;
  const std::string other_id = open_channel.json()["id"];

  auto a = open(alice);
  auto b = open(bob);  // never subscribes
  auto c = open(carol);
  subscribe(*a, channel_id);
  subscribe(*c, other_id);

  a->send_json({{"type", "TYPING_START"}, {"channel_id", channel_id}});
  auto typing = b->read_type("TYPING_START");
  ASSERT_TRUE(typing) << "a reader who has not opened the channel sees the typing mark";
  EXPECT_EQ((*typing)["user_id"], alice.id);
  EXPECT_EQ((*typing)["username"], "alice");

  auto posted = call("POST", "/servers/" + server_id + "/channels/" + channel_id + "/messages", alice,
                     {{"content", "bonjour"}});
  ASSERT_EQ(posted.status, 201) << posted.body;
  const std::string id = posted.json()["id"];
  auto created = b->read_type("MESSAGE_CREATE");
  ASSERT_TRUE(created);
  EXPECT_EQ((*created)["server_id"], server_id);
  EXPECT_EQ((*created)["message"]["id"], id);
  EXPECT_EQ((*created)["message"]["content"], "bonjour");
  EXPECT_FALSE(created->contains("pending_attachments"));
  auto own = a->read_type("MESSAGE_CREATE");
  ASSERT_TRUE(own) << "the writer's sessions hear it too";
  EXPECT_EQ((*own)["message"]["id"], id);

  const std::string msg = "/servers/" + server_id + "/channels/" + channel_id + "/messages/" + id;
  ASSERT_EQ(call("PATCH", msg, alice, {{"content", "bonsoir"}}).status, 200);
  auto updated = b->read_type("MESSAGE_UPDATE");
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["content"], "bonsoir");
  ASSERT_EQ(call("DELETE", msg, alice).status, 200);
  auto deleted = b->read_type("MESSAGE_DELETE");
  ASSERT_TRUE(deleted);
  EXPECT_EQ((*deleted)["message_id"], id);

  // Whatever carol was sent came before this message of the channel she may view.
  ASSERT_EQ(call("POST", "/servers/" + server_id + "/channels/" + other_id + "/messages", alice,
                 {{"content", "pour tous"}})
                .status,
            201);
  auto marker = c->read_type("MESSAGE_CREATE");
  ASSERT_TRUE(marker);
  EXPECT_EQ((*marker)["message"]["channel_id"], other_id);
  for (const auto& f : c->seen) {
    std::string type = f["type"];
    EXPECT_FALSE(type.starts_with("MESSAGE_") || type == "TYPING_START") << f.dump();
  }
  for (const auto& f : a->seen) EXPECT_NE(f["type"], "TYPING_START") << "the typist is not told about itself";
}

}  // namespace
