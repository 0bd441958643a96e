// Communities through the real request pipeline (no socket): membership and rights on every
// route family, ids that must belong to the server of the path, invitations, event audiences.
#include <gtest/gtest.h>

#include <set>

#include "store/communities.h"
#include "store/database.h"
#include "support/harness.h"

using namespace lw;
using nlohmann::json;

namespace {

struct CommunityTest : ::testing::Test, test::Harness {
  User alice = make_user("alice");
  User bob = make_user("bob");
  User carol = make_user("carol");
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
  auto over = call("POST", "/user/notification-overrides", &bob,
                   {{"server_id", server}, {"level", "all"}, {"muted", true}});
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
  const Bad bad[] = {{json::object()},
                     {{{"level", "loud"}, {"muted", true}}},
                     {{{"level", "all"}, {"muted", "yes"}}},
                     {{{"level", 3}, {"muted", false}}}};
  for (const auto& b : bad) {
    auto r = call("POST", "/user/channel-notif/" + channel, &bob, b.body);
    EXPECT_EQ(r.status, 400) << b.body.dump();
    EXPECT_TRUE(r.body.contains("error"));
  }
  EXPECT_EQ(call("POST", "/user/notification-overrides", &bob, {{"level", "all"}, {"muted", true}}).status,
            400);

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
  EXPECT_EQ(call("PATCH", "/servers/" + mine + "/channels/" + theirs, &alice, {{"name", "volé"}}).status,
            404);
  EXPECT_EQ(call("DELETE", "/servers/" + mine + "/channels/" + theirs, &alice).status, 404);
  EXPECT_EQ(call("DELETE", "/servers/" + mine + "/categories/" + cat_id, &alice).status, 404);
  EXPECT_EQ(
      call("PATCH", "/servers/" + mine + "/channels/reorder", &alice, {{"channel_ids", {theirs}}}).status,
      404);
  EXPECT_EQ(
      call("POST", "/servers/" + mine + "/channels", &alice, {{"name", "x"}, {"category_id", cat_id}}).status,
      400);
  EXPECT_EQ(call("GET", "/servers/" + other, &bob).body["channels"][0]["name"], "général");
}

TEST_F(CommunityTest, ChannelLifecycleAndItsEvents) {
  auto server = create_server(alice);
  auto cat = call("POST", "/servers/" + server + "/categories", &alice, {{"name", "Vocal"}, {"position", 1}});
  ASSERT_EQ(cat.status, 201);
  EXPECT_EQ(hub.last("CATEGORY_CREATE")->to.kind, gateway::Audience::Kind::ServerMembers);

  auto voice = call("POST", "/servers/" + server + "/channels", &alice,
                    {{"name", "  Salon  "},
                     {"type", "voice"},
                     {"category_id", cat.body["id"]},
                     {"user_limit", 5},
                     {"voice_password", "secret"}});
  ASSERT_EQ(voice.status, 201) << voice.body.dump();
  EXPECT_EQ(voice.body["name"], "Salon");
  EXPECT_EQ(voice.body["user_limit"], 5);
  EXPECT_EQ(voice.body["voice_password_hash"], "set") << "the hash stays on the server";
  const auto* created = hub.last("CHANNEL_CREATE");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->data["server_id"], server);
  std::string id = voice.body["id"];
  // It names and describes the channel: only those who may view it hear of it.
  EXPECT_EQ(created->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(std::to_string(created->to.id), id);

  auto same = call("PATCH", "/servers/" + server + "/channels/" + id, &alice,
                   {{"name", ""}, {"remove_voice_password", true}});
  ASSERT_EQ(same.status, 200);
  EXPECT_EQ(same.body["name"], "Salon") << "an empty name keeps the old one";
  EXPECT_TRUE(same.body["voice_password_hash"].is_null());

  for (const auto& bad :
       {json{{"name", "x"}, {"type", "podcast"}}, json{{"name", std::string(101, 'a')}},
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
  ASSERT_EQ(
      call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", {c, general, b}}})
          .status,
      200);
  auto channels = call("GET", "/servers/" + server, &alice).body["channels"];
  EXPECT_EQ(channels[0]["name"], "c");
  EXPECT_EQ(channels[1]["name"], "général");
  EXPECT_EQ(channels[2]["name"], "b");
  EXPECT_EQ(
      call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", {c, c}}}).status,
      400);
  EXPECT_EQ(
      call("PATCH", "/servers/" + server + "/channels/reorder", &alice, {{"channel_ids", "nope"}}).status,
      400);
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
  auto r = call("PATCH", "/user/status", &alice,
                {{"custom_status", "  En réunion "}, {"custom_status_emoji", "📅"}});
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

TEST_F(CommunityTest, ForumTagsListInTheOrderTheyWereAdded) {
  auto server = create_server(alice);
  auto made =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "entraide"}, {"type", "forum"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  std::string forum = made.body["id"];
  auto tags = [&] {
    auto r = call("GET", "/channels/" + forum + "/tags", &alice);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  };
  auto add = [&](const std::string& name) {
    return call("POST", "/channels/" + forum + "/tags", &alice, {{"name", name}}).status;
  };
  EXPECT_EQ(tags(), json::array());
  for (const char* t : {"zeta", "alpha", "milieu"}) EXPECT_EQ(add(t), 201) << t;
  EXPECT_EQ(add("alpha"), 201) << "adding an existing tag changes nothing";
  EXPECT_EQ(tags(), json::array({"zeta", "alpha", "milieu"}));

  EXPECT_EQ(call("DELETE", "/channels/" + forum + "/tags/alpha", &alice).status, 200);
  EXPECT_EQ(add("alpha"), 201);
  EXPECT_EQ(add("été chaud"), 201);
  EXPECT_EQ(tags(), json::array({"zeta", "milieu", "alpha", "été chaud"}));
  EXPECT_EQ(call("DELETE", "/channels/" + forum + "/tags/%C3%A9t%C3%A9%20chaud", &alice).status, 200);
  EXPECT_EQ(call("DELETE", "/channels/" + forum + "/tags/absent", &alice).status, 404);
  EXPECT_EQ(tags(), json::array({"zeta", "milieu", "alpha"}));

  join(bob, server);
  EXPECT_EQ(call("GET", "/channels/" + forum + "/tags", &bob).body, json::array({"zeta", "milieu", "alpha"}));
  EXPECT_EQ(call("POST", "/channels/" + forum + "/tags", &bob, {{"name", "pirate"}}).status, 403);
}

// Each database step of a route fails in turn: every 500 is logged with the route's pattern
// and the error, and never with what the request carried.
TEST_F(CommunityTest, EveryFailureAnswers500AndIsLoggedWithRouteAndCause) {
  auto server = create_server(alice);
  auto channel = first_channel(alice, server);
  struct Case {
    const char* method;
    std::string path;
    json body;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"GET", "/servers/" + server + "/categories", nullptr, "500 GET /api/servers/{id}/categories: "},
      {"POST",
       "/servers/" + server + "/categories",
       {{"name", "Texte"}},
       "500 POST /api/servers/{id}/categories: "},
      {"POST", "/channels/" + channel + "/tags", {{"name", "aide"}}, "500 POST /api/channels/{id}/tags: "},
      {"GET", "/channels/" + channel + "/tags", nullptr, "500 GET /api/channels/{id}/tags: "},
  };
  for (const auto& c : cases) {
    int failures = 0;
    for (int n = 0; n < 50; ++n) {
      testing::internal::CaptureStderr();
      db->fail_step_after(n);
      auto r = call(c.method, c.path + "?jeton=topsecret", &alice, c.body);
      db->fail_step_after(-1);
      auto log = testing::internal::GetCapturedStderr();
      if (r.status != 500) {
        EXPECT_EQ(log, "") << c.path;
        EXPECT_LT(r.status, 300) << c.path << " " << r.body.dump();
        break;
      }
      ++failures;
      EXPECT_EQ(r.body["error"], "Erreur interne du serveur");
      EXPECT_EQ(log.rfind(c.logged + "step: injected failure", 0), 0u) << log;
      for (const std::string& secret : {std::string("topsecret"), server, channel, alice.token})
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
    }
    EXPECT_GT(failures, 0) << c.path;
  }
}

TEST_F(CommunityTest, EveryBodyFieldOfTheWrongTypeIs400) {
  auto server = create_server(alice);
  auto channel = first_channel(alice, server);
  auto voice =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "Salon"}, {"type", "voice"}});
  ASSERT_EQ(voice.status, 201);
  std::string voice_id = voice.body["id"];
  const std::string srv = "/servers/" + server;

  const std::vector<json> texts = {5, 1.5, true, json::array({"a"}), json::object()};
  const std::vector<json> bools = {"true", 1, 0, nullptr, json::array(), json::object()};
  const std::vector<json> ints = {
      "5", true, 1.5, json::array(), json::object(), 1e300, -1e300, 18446744073709551615ull};
  const std::vector<json> ids = {true, 1.5, -3, 0, "abc", json::array(), json::object()};
  struct Case {
    const char* method;
    std::string path;
    json valid;
    const char* field;
    std::vector<json> wrong;
  };
  const std::vector<Case> cases = {
      {"POST", "/servers", {{"name", "X"}}, "name", texts},
      {"POST", "/servers", {{"name", "X"}}, "empty", bools},
      {"PATCH", srv, {{"name", "Forge"}}, "name", texts},
      {"PATCH", srv, {{"name", "Forge"}}, "description", texts},
      {"PATCH", srv, {{"name", "Forge"}}, "icon", texts},
      {"PATCH", srv, {{"name", "Forge"}}, "banner", texts},
      {"PATCH", srv, {{"name", "Forge"}}, "welcome_message", texts},
      {"PATCH", srv, {{"name", "Forge"}}, "is_public", bools},
      {"POST", srv + "/categories", {{"name", "Texte"}}, "name", texts},
      {"POST", srv + "/categories", {{"name", "Texte"}}, "position", ints},
      {"POST", srv + "/channels", {{"name", "x"}}, "name", texts},
      {"POST", srv + "/channels", {{"name", "x"}}, "type", texts},
      {"POST", srv + "/channels", {{"name", "x"}}, "category_id", ids},
      {"POST", srv + "/channels", {{"name", "x"}}, "position", ints},
      {"POST", srv + "/channels", {{"name", "x"}}, "topic", texts},
      {"POST", srv + "/channels", {{"name", "x"}}, "slowmode_delay", ints},
      {"POST", srv + "/channels", {{"name", "x"}}, "is_nsfw", bools},
      {"POST", srv + "/channels", {{"name", "x"}, {"type", "forum"}}, "require_tag", bools},
      {"POST", srv + "/channels", {{"name", "x"}, {"type", "forum"}}, "default_sort", texts},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "user_limit", ints},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "bitrate", ints},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "is_auto_create", bools},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "auto_create_name", texts},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "voice_password", texts},
      {"PATCH", srv + "/channels/" + channel, {{"name", "général"}}, "name", texts},
      {"PATCH", srv + "/channels/" + channel, {{"name", "général"}}, "topic", texts},
      {"PATCH", srv + "/channels/" + channel, {{"name", "général"}}, "slowmode_delay", ints},
      {"PATCH", srv + "/channels/" + channel, {{"name", "général"}}, "is_nsfw", bools},
      {"PATCH", srv + "/channels/" + voice_id, {{"name", "Salon"}}, "user_limit", ints},
      {"PATCH", srv + "/channels/" + voice_id, {{"name", "Salon"}}, "voice_password", texts},
      {"PATCH", srv + "/channels/" + voice_id, {{"name", "Salon"}}, "remove_voice_password", bools},
      {"PATCH",
       srv + "/channels/reorder",
       {{"channel_ids", {channel}}},
       "channel_ids",
       {"x", 5, json::object(), json::array(), json::array({true}), json::array({1.5}),
        json::array({json::object()})}},
      {"PATCH", "/channels/" + channel + "/move", {{"category_id", nullptr}}, "category_id", ids},
      {"POST", "/channels/" + channel + "/tags", {{"name", "aide"}}, "name", texts},
      {"POST", srv + "/invites", {{"max_age", 0}}, "max_age", ints},
      {"POST", srv + "/invites", {{"max_age", 0}}, "max_uses", ints},
      {"PATCH", "/users/me", {{"status", "online"}}, "status", texts},
      {"PATCH", "/user/status", {{"custom_status", "x"}}, "custom_status", texts},
      {"PATCH", "/user/status", {{"custom_status", "x"}}, "custom_status_emoji", texts},
      {"POST", "/user/channel-notif/" + channel, {{"level", "all"}, {"muted", false}}, "level", texts},
      {"POST", "/user/channel-notif/" + channel, {{"level", "all"}, {"muted", false}}, "muted", bools},
      {"POST",
       "/user/notification-overrides",
       {{"server_id", server}, {"level", "all"}, {"muted", false}},
       "server_id",
       {true, 1.5, nullptr, json::array(), json::object()}},
      {"POST",
       "/user/notification-overrides",
       {{"server_id", server}, {"level", "all"}, {"muted", false}},
       "level",
       texts},
      {"POST",
       "/user/notification-overrides",
       {{"server_id", server}, {"level", "all"}, {"muted", false}},
       "muted",
       bools},
  };
  for (const auto& c : cases) {
    auto ok = call(c.method, c.path, &alice, c.valid);
    ASSERT_LT(ok.status, 300) << c.method << " " << c.path << " " << c.valid.dump() << " → "
                              << ok.body.dump();
    for (const auto& bad : c.wrong) {
      json body = c.valid;
      body[c.field] = bad;
      auto r = call(c.method, c.path, &alice, body);
      EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << body.dump() << " → " << r.body.dump();
      EXPECT_TRUE(r.body["error"].is_string()) << body.dump();
    }
  }
}

TEST_F(CommunityTest, OverLongFieldsAre400AndTheLimitsAreCountedInCharacters) {
  auto server = create_server(alice);
  auto channel = first_channel(alice, server);
  auto voice =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "Salon"}, {"type", "voice"}});
  ASSERT_EQ(voice.status, 201);
  auto forum =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "aide"}, {"type", "forum"}});
  ASSERT_EQ(forum.status, 201);
  const std::string srv = "/servers/" + server;
  const std::string voice_path = srv + "/channels/" + std::string(voice.body["id"]);
  auto repeat = [](const std::string& unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    const char* method;
    std::string path;
    json base;
    const char* field;
    std::size_t max;
    std::string unit = "é";  // two bytes: a byte count would refuse what fits
  };
  const std::vector<Case> cases = {
      {"POST", "/servers", json::object(), "name", 100},
      {"PATCH", srv, json::object(), "name", 100},
      {"PATCH", srv, json::object(), "description", 1024},
      {"PATCH", srv, json::object(), "welcome_message", 2000},
      {"POST", srv + "/categories", json::object(), "name", 100},
      {"POST", srv + "/channels", json::object(), "name", 100},
      {"POST", srv + "/channels", {{"name", "x"}}, "topic", 1024},
      {"POST", srv + "/channels", {{"name", "v"}, {"type", "voice"}}, "auto_create_name", 100},
      {"PATCH", srv + "/channels/" + channel, json::object(), "name", 100},
      {"PATCH", srv + "/channels/" + channel, json::object(), "topic", 1024},
      {"PATCH", voice_path, json::object(), "auto_create_name", 100},
      {"PATCH", voice_path, json::object(), "voice_password", 128},
      {"POST", "/channels/" + std::string(forum.body["id"]) + "/tags", json::object(), "name", 20},
      {"PATCH", "/user/status", json::object(), "custom_status", 128},
      {"PATCH", "/user/status", json::object(), "custom_status_emoji", 2, "😀"},
  };
  for (const auto& c : cases) {
    json fits = c.base, over = c.base;
    fits[c.field] = repeat(c.unit, c.max);
    over[c.field] = repeat(c.unit, c.max + 1);
    auto ok = call(c.method, c.path, &alice, fits);
    EXPECT_LT(ok.status, 300) << c.method << " " << c.path << " " << c.field << " → " << ok.body.dump();
    auto r = call(c.method, c.path, &alice, over);
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << c.field;
    EXPECT_NE(r.body["error"].get<std::string>().find("caractères"), std::string::npos) << r.body.dump();
  }
}

// A write that lands after its server or channel was deleted (between the handler's checks
// and its transaction) answers 404, never 500.
TEST_F(CommunityTest, AWriteRacingTheDeletionOfItsServerOrChannelAnswers404) {
  enum class Gone { Server, Channel };
  struct Case {
    Gone gone;
    const char* method;
    std::string path;  // "{s}", "{c}", "{k}" stand for the server, channel and category
    json body;
    bool as_bob = false;
  };
  const std::vector<Case> cases = {
      {Gone::Server, "PATCH", "/servers/{s}", {{"name", "Neuf"}}},
      {Gone::Server, "DELETE", "/servers/{s}", nullptr},
      {Gone::Server, "POST", "/servers/{s}/leave", nullptr, true},
      {Gone::Server, "POST", "/servers/{s}/read", nullptr},
      {Gone::Server, "POST", "/servers/{s}/boost", nullptr},
      {Gone::Server, "POST", "/servers/{s}/categories", {{"name", "Texte"}}},
      {Gone::Server, "DELETE", "/servers/{s}/categories/{k}", nullptr},
      {Gone::Server, "POST", "/servers/{s}/channels", {{"name", "x"}}},
      {Gone::Server, "POST", "/servers/{s}/invites", {{"max_age", 0}}},
      {Gone::Server, "PATCH", "/servers/{s}/channels/reorder", {{"channel_ids", {"{c}"}}}},
      {Gone::Server,
       "POST",
       "/user/notification-overrides",
       {{"server_id", "{s}"}, {"level", "all"}, {"muted", true}}},
      {Gone::Server, "POST", "/channels/{c}/tags", {{"name", "aide"}}},
      {Gone::Channel, "PATCH", "/servers/{s}/channels/{c}", {{"name", "x"}}},
      {Gone::Channel, "DELETE", "/servers/{s}/channels/{c}", nullptr},
      {Gone::Channel, "PATCH", "/servers/{s}/channels/{c}/archive", nullptr},
      {Gone::Channel, "PATCH", "/channels/{c}/move", {{"category_id", nullptr}}},
      {Gone::Channel, "POST", "/channels/{c}/hide", nullptr},
      {Gone::Channel, "DELETE", "/channels/{c}/hide", nullptr},
      {Gone::Channel, "POST", "/channels/{c}/tags", {{"name", "aide"}}},
      {Gone::Channel, "DELETE", "/channels/{c}/tags/vieux", nullptr},
      {Gone::Channel, "POST", "/channels/{c}/read", nullptr},
      {Gone::Channel, "POST", "/user/channel-notif/{c}", {{"level", "all"}, {"muted", true}}},
  };
  for (const auto& c : cases) {
    auto server = create_server(alice);
    auto channel = first_channel(alice, server);
    auto cat = call("POST", "/servers/" + server + "/categories", &alice, {{"name", "C"}})
                   .body["id"]
                   .get<std::string>();
    ASSERT_EQ(call("POST", "/channels/" + channel + "/tags", &alice, {{"name", "vieux"}}).status, 201);
    join(bob, server);
    auto fill = [&](std::string text) {
      for (auto [key, value] :
           {std::pair<std::string, std::string>{"{s}", server}, {"{c}", channel}, {"{k}", cat}})
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
          text.replace(at, key.size(), value);
      return text;
    };
    auto body = json::parse(fill(c.body.dump()));
    db->before_next_write([&, gone = c.gone](store::Conn& conn) {
      if (gone == Gone::Server)
        store::delete_server(conn, std::stoll(server));
      else
        store::delete_channel(conn, std::stoll(channel));
    });
    auto r = call(c.method, fill(c.path), c.as_bob ? &bob : &alice, body);
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << " → " << r.body.dump();
    EXPECT_TRUE(r.body["error"].is_string());
    db->before_next_write(nullptr);
  }
}

// Writes of several rows, with each of their database steps failing in turn: a failure leaves
// nothing behind and tells no one, and the success leaves exactly the rows it should.
TEST_F(CommunityTest, MultiRowWritesAreAllOrNothing) {
  auto server = create_server(alice);
  auto general = first_channel(alice, server);
  auto second =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "b"}}).body["id"].get<std::string>();
  auto other = create_server(alice, "Atelier");
  auto code = invite(alice, server, 0, 1);  // one use: a use leaked by a failed try would refuse the next
  struct Case {
    const char* method;
    std::string path;
    json body;
    std::vector<test::RowChange> rows;
    const char* event;  // published once the write succeeded; null: none
    std::function<void(const test::Reply&)> check;
  };
  const std::vector<Case> cases = {
      // A read marker per channel of the server, then one for the other server's channel.
      {"POST", "/servers/" + server + "/read", nullptr, {{"read_states", 2}}, nullptr, nullptr},
      {"POST", "/unread/mark-all", nullptr, {{"read_states", 1}}, nullptr, nullptr},
      // A plain server: the server, its @everyone role, its owner, a "général" channel named as
      // the server's system channel.
      {"POST",
       "/servers",
       {{"name", "Neuf"}},
       {{"servers", 1}, {"roles", 1}, {"members", 1}, {"channels", 1}, {"member_roles", 0}},
       "SERVER_UPDATE",
       [&](const test::Reply& r) {
         auto detail = call("GET", "/servers/" + r.body["id"].get<std::string>(), &alice).body;
         EXPECT_EQ(detail["server"]["name"], "Neuf");
         ASSERT_EQ(detail["channels"].size(), 1u);
         EXPECT_EQ(detail["server"]["system_channel_id"], detail["channels"][0]["id"]);
         EXPECT_EQ(detail["member_count"], 1);
       }},
      // The server a template starts from: its channels come afterwards, one request each.
      {"POST",
       "/servers",
       {{"name", "Modèle"}, {"empty", true}},
       {{"servers", 1}, {"roles", 1}, {"members", 1}, {"channels", 0}},
       "SERVER_UPDATE",
       [&](const test::Reply& r) {
         auto detail = call("GET", "/servers/" + r.body["id"].get<std::string>(), &alice).body;
         EXPECT_TRUE(detail["channels"].empty());
         EXPECT_TRUE(detail["server"]["system_channel_id"].is_null());
         ASSERT_EQ(detail["roles"].size(), 1u);
       }},
      // Joining spends a use of the invitation and adds the member.
      {"POST",
       "/servers/join/" + code,
       nullptr,
       {{"members", 1}, {"invites", 0}},
       "MEMBER_JOIN",
       [&](const test::Reply& r) {
         EXPECT_EQ(r.body["already_member"], false);
         EXPECT_EQ(call("GET", "/servers/" + server, &carol).status, 200);
         EXPECT_EQ(call("GET", "/invites/" + code, nullptr).status, 404) << "its one use is spent";
       }},
      {"PATCH",
       "/servers/" + server + "/channels/reorder",
       {{"channel_ids", {second, general}}},
       {{"channels", 0}},
       "CHANNELS_REORDER",
       [&](const test::Reply&) {
         auto channels = call("GET", "/servers/" + server, &alice).body["channels"];
         EXPECT_EQ(channels[0]["id"], second);
         EXPECT_EQ(channels[1]["id"], general);
       }},
      // A voice channel with a password: the row, then its settings, then the password's hash.
      {"POST",
       "/servers/" + server + "/channels",
       {{"name", "Salon"},
        {"type", "voice"},
        {"topic", "Réunions"},
        {"user_limit", 4},
        {"voice_password", "secret"}},
       {{"channels", 1}},
       "CHANNEL_CREATE",
       [&](const test::Reply& r) {
         EXPECT_EQ(r.body["voice_password_hash"], "set");
         EXPECT_EQ(r.body["topic"], "Réunions");
         EXPECT_EQ(r.body["user_limit"], 4);
         EXPECT_EQ(call("GET", "/servers/" + server, &alice).body["channels"].size(), 3u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const User* who = c.path.rfind("/servers/join/", 0) == 0 ? &carol : &alice;
    auto published = hub.events.size();
    auto r = expect_all_or_nothing(c.rows, [&] { return call(c.method, c.path, who, c.body); });
    if (r.status / 100 != 2) continue;  // reported by the loop
    if (c.event) {
      bool told = false;
      for (auto i = published; i < hub.events.size(); ++i) told = told || hub.events[i].type == c.event;
      EXPECT_TRUE(told) << c.event;
    }
    if (c.check) c.check(r);
  }
  EXPECT_EQ(call("GET", "/servers/" + other, &alice).status, 200);
}

}  // namespace
