// Communities through the real request pipeline (no socket): membership and rights on every
// route family, ids that must belong to the server of the path, invitations, event audiences.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "api/app.h"
#include "api/mailer.h"
#include "api/services.h"
#include "auth/tokens.h"
#include "store/database.h"

using namespace lw;
using nlohmann::json;

namespace {

struct Published {
  gateway::Audience to;
  std::string type;
  json data;
};

struct RecordingHub : gateway::Hub {
  std::vector<Published> events;
  void publish(const gateway::Audience& to, const std::string& type, json data) override {
    events.push_back({to, type, std::move(data)});
  }
  void end_session(std::int64_t) override {}
  const Published* last(const std::string& type) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->type == type) return &*it;
    return nullptr;
  }
};

struct Reply {
  int status;
  json body;
};

struct CommunityTest : ::testing::Test {
  std::filesystem::path dir;
  std::unique_ptr<store::Database> db;
  ManualClock clock{1'800'000'000'000};
  api::NoMailer mailer;
  RecordingHub hub;
  std::unique_ptr<api::Services> services;
  std::unique_ptr<api::App> app;

  struct User {
    std::string id, token;
  };
  User alice, bob, carol;

  void SetUp() override {
    ASSERT_TRUE(auth::init_crypto());
    dir = std::filesystem::temp_directory_path() / ("lw-community-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto opened = store::Database::open(dir / "t.db");
    ASSERT_TRUE(opened) << opened.error();
    db = std::move(*opened);
    api::Config config;
    config.public_origin = "https://chat.example.org";
    config.password_cost = {1, 8192};
    services = std::make_unique<api::Services>(config, *db, clock, auth::SecretKey::from_bytes(std::string(32, 'k')), mailer);
    services->hub = &hub;
    app = std::make_unique<api::App>(*services);
    alice = make_user("alice");
    bob = make_user("bob");
    carol = make_user("carol");
  }

  void TearDown() override {
    app.reset();
    services.reset();
    db.reset();
    std::filesystem::remove_all(dir);
  }

  Reply call(const std::string& method, const std::string& path, const User* who, const json& body = nullptr) {
    api::Request req;
    req.method = method;
    req.target = "/api" + path;
    req.remote_ip = "127.0.0.1";
    req.headers.push_back({"content-type", "application/json"});
    if (who) req.headers.push_back({"authorization", "Bearer " + who->token});
    if (!body.is_null()) req.body = body.dump();
    auto res = app->handle(req);
    json parsed = res.body.empty() ? json() : json::parse(res.body, nullptr, false);
    return {res.status, parsed};
  }

  User make_user(const std::string& name) {
    auto r = call("POST", "/auth/register", nullptr,
                  {{"username", name}, {"email", name + "@example.org"}, {"password", "correct horse battery"}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return {r.body["user"]["id"], r.body["access_token"]};
  }

  std::string create_server(const User& owner, const std::string& name = "Forge") {
    auto r = call("POST", "/servers", &owner, {{"name", name}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body["id"];
  }

  std::string invite(const User& who, const std::string& server, int max_age = 0, int max_uses = 0) {
    auto r = call("POST", "/servers/" + server + "/invites", &who, {{"max_age", max_age}, {"max_uses", max_uses}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body["code"];
  }

  void join(const User& who, const std::string& server) {
    auto code = invite(alice, server);
    auto r = call("POST", "/servers/join/" + code, &who);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }

  std::string first_channel(const User& who, const std::string& server) {
    auto r = call("GET", "/servers/" + server, &who);
    return r.body["channels"][0]["id"];
  }
};

TEST_F(CommunityTest, CreatingAServerMakesTheOwnerAMemberWithEveryoneAndAGeneralChannel) {
  auto id = create_server(alice);
  auto detail = call("GET", "/servers/" + id, &alice);
  ASSERT_EQ(detail.status, 200);
  EXPECT_EQ(detail.body["server"]["name"], "Forge");
  EXPECT_EQ(detail.body["server"]["owner_id"], alice.id);
  EXPECT_EQ(detail.body["member_count"], 1);
  ASSERT_EQ(detail.body["channels"].size(), 1u);
  EXPECT_EQ(detail.body["channels"][0]["name"], "général");
  ASSERT_EQ(detail.body["roles"].size(), 1u);
  EXPECT_TRUE(detail.body["roles"][0]["is_everyone"]);
  EXPECT_TRUE(detail.body["roles"][0]["permissions"].is_number_unsigned());

  auto list = call("GET", "/servers", &alice);
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0], (json{{"id", id}, {"name", "Forge"}, {"icon", nullptr}, {"owner_id", alice.id}}));
  EXPECT_TRUE(call("GET", "/servers", &bob).body.empty());

  auto bare = call("POST", "/servers", &alice, {{"name", "Vide"}, {"empty", true}});
  EXPECT_TRUE(call("GET", "/servers/" + std::string(bare.body["id"]), &alice).body["channels"].empty());
}

TEST_F(CommunityTest, OutsidersGetNothingFromAnyRouteFamily) {
  auto server = create_server(alice);
  auto channel = first_channel(alice, server);
  auto cat = call("POST", "/servers/" + server + "/categories", &alice, {{"name", "Texte"}, {"position", 0}});
  std::string cat_id = cat.body["id"];
  struct Case {
    const char* method;
    std::string path;
    json body;
  };
  const std::vector<Case> cases = {
      {"GET", "/servers/" + server, nullptr},
      {"PATCH", "/servers/" + server, {{"name", "Pris"}}},
      {"DELETE", "/servers/" + server, nullptr},
      {"POST", "/servers/" + server + "/leave", nullptr},
      {"POST", "/servers/" + server + "/read", nullptr},
      {"GET", "/servers/" + server + "/members", nullptr},
      {"GET", "/servers/" + server + "/roles", nullptr},
      {"GET", "/servers/" + server + "/categories", nullptr},
      {"POST", "/servers/" + server + "/categories", {{"name", "X"}}},
      {"DELETE", "/servers/" + server + "/categories/" + cat_id, nullptr},
      {"POST", "/servers/" + server + "/channels", {{"name", "x"}, {"type", "text"}}},
      {"PATCH", "/servers/" + server + "/channels/" + channel, {{"name", "x"}}},
      {"DELETE", "/servers/" + server + "/channels/" + channel, nullptr},
      {"PATCH", "/servers/" + server + "/channels/reorder", {{"channel_ids", {channel}}}},
      {"PATCH", "/servers/" + server + "/channels/" + channel + "/archive", nullptr},
      {"PATCH", "/channels/" + channel + "/move", {{"category_id", nullptr}}},
      {"POST", "/channels/" + channel + "/hide", nullptr},
      {"DELETE", "/channels/" + channel + "/hide", nullptr},
      {"GET", "/channels/" + channel + "/tags", nullptr},
      {"POST", "/channels/" + channel + "/tags", {{"name", "aide"}}},
      {"POST", "/servers/" + server + "/invites", {{"max_age", 0}}},
      {"POST", "/channels/" + channel + "/read", nullptr},
      {"POST", "/user/channel-notif/" + channel, {{"level", "nothing"}, {"muted", true}}},
      {"POST", "/user/notification-overrides", {{"server_id", server}, {"level", "all"}, {"muted", true}}},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, &bob, c.body);
    EXPECT_TRUE(r.status == 403 || r.status == 404) << c.method << " " << c.path << " → " << r.status;
    EXPECT_FALSE(r.body.dump().find("Forge") != std::string::npos) << c.path;
    EXPECT_EQ(call(c.method, c.path, nullptr, c.body).status, 401) << c.method << " " << c.path;
  }
  // Nothing changed on the way.
  auto detail = call("GET", "/servers/" + server, &alice);
  EXPECT_EQ(detail.body["server"]["name"], "Forge");
  EXPECT_EQ(detail.body["channels"].size(), 1u);
  EXPECT_EQ(detail.body["member_count"], 1);
}

TEST_F(CommunityTest, NotificationSettingsArePersonalCheckedAndForgottenWithMembership) {
  auto server = create_server(alice);
  join(bob, server);
  auto channel = first_channel(bob, server);

  auto muted = call("POST", "/user/channel-notif/" + channel, &bob, {{"level", "nothing"}, {"muted", true}});
  ASSERT_EQ(muted.status, 200) << muted.body.dump();
  EXPECT_EQ(muted.body, (json{{"channel_id", channel}, {"level", "nothing"}, {"muted", true}}));
  auto over = call("POST", "/user/notification-overrides", &bob, {{"server_id", server}, {"level", "all"}, {"muted", true}});
  ASSERT_EQ(over.status, 200) << over.body.dump();

  EXPECT_EQ(call("GET", "/user/channel-notif", &bob).body,
            (json::array({{{"channel_id", channel}, {"level", "nothing"}, {"muted", true}}})));
  EXPECT_EQ(call("GET", "/user/notification-overrides", &bob).body,
            (json::array({{{"server_id", server}, {"level", "all"}, {"muted", true}}})));
  EXPECT_TRUE(call("GET", "/user/channel-notif", &alice).body.empty()) << "another user's settings";
  EXPECT_TRUE(call("GET", "/user/notification-overrides", &alice).body.empty());

  // Changing a setting replaces it.
  call("POST", "/user/channel-notif/" + channel, &bob, {{"level", "inherit"}, {"muted", false}});
  EXPECT_EQ(call("GET", "/user/channel-notif", &bob).body[0]["muted"], false);

  struct Bad {
    json body;
  };
  const Bad bad[] = {{json::object()}, {{{"level", "loud"}, {"muted", true}}}, {{{"level", "all"}, {"muted", "yes"}}},
                     {{{"level", 3}, {"muted", false}}}};
  for (const auto& b : bad) {
    auto r = call("POST", "/user/channel-notif/" + channel, &bob, b.body);
    EXPECT_EQ(r.status, 400) << b.body.dump();
    EXPECT_TRUE(r.body.contains("error"));
  }
  EXPECT_EQ(call("POST", "/user/notification-overrides", &bob, {{"level", "all"}, {"muted", true}}).status, 400);

  // Leaving the server takes its settings out of the lists.
  ASSERT_EQ(call("POST", "/servers/" + server + "/leave", &bob).status, 200);
  EXPECT_TRUE(call("GET", "/user/channel-notif", &bob).body.empty());
  EXPECT_TRUE(call("GET", "/user/notification-overrides", &bob).body.empty());
  // Read markers: members only, and nothing is unread while no message is stored.
  EXPECT_EQ(call("POST", "/channels/" + channel + "/read", &alice).status, 200);
  EXPECT_EQ(call("POST", "/unread/mark-all", &alice).status, 200);
  EXPECT_EQ(call("GET", "/unread", &alice).body, json::array());
  EXPECT_EQ(call("GET", "/unread", nullptr).status, 401);
}

TEST_F(CommunityTest, MembersWithoutRightsCannotManage) {
  auto server = create_server(alice);
  join(bob, server);
  auto channel = first_channel(bob, server);
  EXPECT_EQ(call("GET", "/servers/" + server, &bob).status, 200);
  EXPECT_EQ(call("GET", "/servers/" + server + "/members", &bob).body.size(), 2u);
  EXPECT_EQ(call("PATCH", "/servers/" + server, &bob, {{"name", "Pris"}}).status, 403);
  EXPECT_EQ(call("DELETE", "/servers/" + server, &bob).status, 403);
  EXPECT_EQ(call("POST", "/servers/" + server + "/channels", &bob, {{"name", "x"}}).status, 403);
  EXPECT_EQ(call("DELETE", "/servers/" + server + "/channels/" + channel, &bob).status, 403);
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/channels/" + channel + "/archive", &bob).status, 403);
  // Hiding is personal and open to every member.
  EXPECT_EQ(call("POST", "/channels/" + channel + "/hide", &bob).status, 200);
  EXPECT_TRUE(call("GET", "/servers/" + server, &bob).body["channels"][0]["hidden"]);
  EXPECT_FALSE(call("GET", "/servers/" + server, &alice).body["channels"][0]["hidden"]);
}

TEST_F(CommunityTest, IdsInThePathMustBelongToTheServerOfThePath) {
  auto mine = create_server(alice, "A");
  auto other = create_server(bob, "B");
  auto theirs = first_channel(bob, other);
  auto cat = call("POST", "/servers/" + other + "/categories", &bob, {{"name", "C"}});
  std::string cat_id = cat.body["id"];
  EXPECT_EQ(call("PATCH", "/servers/" + mine + "/channels/" + theirs, &alice, {{"name", "volé"}}).status, 404);
  EXPECT_EQ(call("DELETE", "/servers/" + mine + "/channels/" + theirs, &alice).status, 404);
  EXPECT_EQ(call("DELETE", "/servers/" + mine + "/categories/" + cat_id, &alice).status, 404);
  EXPECT_EQ(call("PATCH", "/servers/" + mine + "/channels/reorder", &alice, {{"channel_ids", {theirs}}}).status, 404);
  EXPECT_EQ(call("POST", "/servers/" + mine + "/channels", &alice, {{"name", "x"}, {"category_id", cat_id}}).status, 400);
  EXPECT_EQ(call("GET", "/servers/" + other, &bob).body["channels"][0]["name"], "général");
}

TEST_F(CommunityTest, ChannelLifecycleAndItsEvents) {
  auto server = create_server(alice);
  auto cat = call("POST", "/servers/" + server + "/categories", &alice, {{"name", "Vocal"}, {"position", 1}});
  ASSERT_EQ(cat.status, 201);
  EXPECT_EQ(hub.last("CATEGORY_CREATE")->to.kind, gateway::Audience::Kind::ServerMembers);

  auto voice = call("POST", "/servers/" + server + "/channels", &alice,
                    {{"name", "  Salon  "}, {"type", "voice"}, {"category_id", cat.body["id"]}, {"user_limit", 5},
                     {"voice_password", "secret"}});
  ASSERT_EQ(voice.status, 201) << voice.body.dump();
  EXPECT_EQ(voice.body["name"], "Salon");
  EXPECT_EQ(voice.body["user_limit"], 5);
  EXPECT_EQ(voice.body["voice_password_hash"], "set") << "the hash stays on the server";
  const auto* created = hub.last("CHANNEL_CREATE");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->data["server_id"], server);
  EXPECT_EQ(created->to.kind, gateway::Audience::Kind::ServerMembers);

  std::string id = voice.body["id"];
  auto same = call("PATCH", "/servers/" + server + "/channels/" + id, &alice, {{"name", ""}, {"remove_voice_password", true}});
  ASSERT_EQ(same.status, 200);
  EXPECT_EQ(same.body["name"], "Salon") << "an empty name keeps the old one";
  EXPECT_TRUE(same.body["voice_password_hash"].is_null());

  for (const auto& bad : {json{{"name", "x"}, {"type", "podcast"}}, json{{"name", std::string(101, 'a')}},
                          json{{"name", "x"}, {"slowmode_delay", -1}}, json{{"name", "x"}, {"user_limit", 100}},
                          json{{"name", 5}}, json{{"name", "x"}, {"topic", std::string(1025, 't')}}}) {
    EXPECT_EQ(call("POST", "/servers/" + server + "/channels", &alice, bad).status, 400) << bad.dump();
  }

  auto archived = call("PATCH", "/servers/" + server + "/channels/" + id + "/archive", &alice);
  EXPECT_EQ(archived.body["archived"], true);
  EXPECT_EQ(hub.last("CHANNEL_ARCHIVE_UPDATE")->data["channel_id"], id);
  EXPECT_EQ(call("PATCH", "/channels/" + id + "/move", &alice, {{"category_id", nullptr}}).status, 200);
  EXPECT_TRUE(call("GET", "/servers/" + server, &alice).body["channels"][1]["category_id"].is_null());
  EXPECT_EQ(call("DELETE", "/servers/" + server + "/channels/" + id, &alice).status, 200);
  EXPECT_EQ(hub.last("CHANNEL_DELETE")->data["channel_id"], id);
  EXPECT_EQ(call("GET", "/servers/" + server, &alice).body["channels"].size(), 1u);
}

TEST_F(CommunityTest, ReorderFollowsTheGivenIds) {
  auto server = create_server(alice);
  auto general = first_channel(alice, server);
  auto b = call("POST", "/servers/" + server + "/channels", &alice, {{"name", "b"}}).body["id"];
  auto c = call("POST", "/servers/" + server + "/channels", &alice, {{"name", "c"}}).body["id"];
  ASSERT_EQ(call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", {c, general, b}}}).status, 200);
  auto channels = call("GET", "/servers/" + server, &alice).body["channels"];
  EXPECT_EQ(channels[0]["name"], "c");
  EXPECT_EQ(channels[1]["name"], "général");
  EXPECT_EQ(channels[2]["name"], "b");
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", {c, c}}}).status, 400);
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", "nope"}}).status, 400);
}

TEST_F(CommunityTest, InvitationsExpireRunOutAndDoNotCountForMembers) {
  auto server = create_server(alice);
  // Preview answers without sign-in.
  auto code = invite(alice, server, 1800, 1);
  auto preview = call("GET", "/invites/" + code, nullptr);
  ASSERT_EQ(preview.status, 200);
  EXPECT_EQ(preview.body["server"]["name"], "Forge");
  EXPECT_EQ(preview.body["server"]["member_count"], 1);

  // A member following the link is taken there without using it up.
  auto again = call("POST", "/servers/join/" + code, &alice);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["id"], server);

  auto joined = call("POST", "/servers/join/" + code, &bob);
  ASSERT_EQ(joined.status, 200);
  EXPECT_EQ(joined.body, (json{{"id", server}, {"name", "Forge"}, {"already_member", false}}));
  const auto* ev = hub.last("MEMBER_JOIN");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data["user_id"], bob.id);
  EXPECT_EQ(ev->to.kind, gateway::Audience::Kind::ServerMembers);

  EXPECT_EQ(call("POST", "/servers/join/" + code, &carol).status, 404) << "one use only";
  EXPECT_EQ(call("GET", "/invites/" + code, nullptr).status, 404);

  auto timed = invite(alice, server, 60, 0);
  clock.advance_ms(61'000);
  EXPECT_EQ(call("GET", "/invites/" + timed, nullptr).status, 404);
  EXPECT_EQ(call("POST", "/servers/join/" + timed, &carol).status, 404);
  EXPECT_EQ(call("POST", "/servers/join/nope", &carol).status, 404);

  auto made = call("POST", "/servers/" + server + "/invites", &alice, {{"max_age", 3600}, {"max_uses", 5}});
  EXPECT_EQ(made.body["url"], "https://chat.example.org/invite/" + std::string(made.body["code"]));
  EXPECT_EQ(made.body["uses"], 0);
  EXPECT_EQ(made.body["max_uses"], 5);
  EXPECT_TRUE(made.body["expires_at"].is_string());
  EXPECT_EQ(call("POST", "/servers/" + server + "/invites", &alice, {{"max_age", -5}}).status, 400);

  auto forever = invite(alice, server, 0, 0);
  clock.advance_ms(400LL * 24 * 3600 * 1000);
  auto dave = make_user("dave");  // a fresh sign-in: the others' access tokens have long expired
  EXPECT_EQ(call("POST", "/servers/join/" + forever, &dave).status, 200);
  EXPECT_EQ(call("GET", "/servers/" + server, &dave).body["member_count"], 3);
}

TEST_F(CommunityTest, LeavingDeletingAndWhoHearsOfIt) {
  auto server = create_server(alice);
  join(bob, server);
  auto owner_leaves = call("POST", "/servers/" + server + "/leave", &alice);
  EXPECT_EQ(owner_leaves.status, 400);
  EXPECT_NE(std::string(owner_leaves.body["error"]).find("propriétaire"), std::string::npos);

  ASSERT_EQ(call("POST", "/servers/" + server + "/leave", &bob).status, 200);
  EXPECT_EQ(hub.last("MEMBER_LEAVE")->data["user_id"], bob.id);
  EXPECT_EQ(call("GET", "/servers/" + server, &bob).status, 404);

  join(carol, server);
  hub.events.clear();
  ASSERT_EQ(call("DELETE", "/servers/" + server, &alice).status, 200);
  // The members are gone with the server, so each is told directly.
  std::set<std::string> told;
  for (const auto& e : hub.events) {
    EXPECT_EQ(e.type, "SERVER_DELETE");
    EXPECT_EQ(e.to.kind, gateway::Audience::Kind::User);
    told.insert(std::to_string(e.to.id));
  }
  EXPECT_EQ(told, (std::set<std::string>{alice.id, carol.id}));
  EXPECT_EQ(call("GET", "/servers/" + server, &alice).status, 404);
}

TEST_F(CommunityTest, StatusAndCustomStatus) {
  EXPECT_EQ(call("PATCH", "/users/me", &alice, {{"status", "dnd"}}).body["status"], "dnd");
  EXPECT_EQ(call("PATCH", "/users/me", &alice, {{"status", "busy"}}).status, 400);
  auto r = call("PATCH", "/user/status", &alice, {{"custom_status", "  En réunion "}, {"custom_status_emoji", "📅"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["custom_status"], "En réunion");
  EXPECT_EQ(r.body["custom_status_emoji"], "📅");
  r = call("PATCH", "/user/status", &alice, {{"custom_status", "   "}, {"custom_status_emoji", nullptr}});
  EXPECT_TRUE(r.body["custom_status"].is_null());
  EXPECT_EQ(call("PATCH", "/user/status", &alice, {{"custom_status", std::string(129, 'x')}}).status, 400);
}

TEST_F(CommunityTest, TemplatesListBothKinds) {
  auto r = call("GET", "/templates", &alice);
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.body["public"].is_array());
  EXPECT_TRUE(r.body["mine"].is_array());
}

}  // namespace
