// Moderation and the channel view's server data: kicks and timeouts under the role hierarchy
// (and who hears of them), ended timeouts swept with a given time, purges, the user search with
// LIKE's wildcards taken literally, the members list's public fields, and accepting the rules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "features/moderation/sweep.h"
#include "protocol/protocol.h"
#include "support/harness.h"
#include "util/ids.h"
#include "util/time.h"

using namespace lw;
using namespace lw::test;
using nlohmann::json;
namespace flags = lw::protocol::perm;
using Kind = gateway::Audience::Kind;

namespace {

int count_events(const RecordingHub& hub, std::string_view type) {
  int n = 0;
  for (const auto& e : hub.events) n += e.type == type;
  return n;
}

class Moderation : public ::testing::Test {
 protected:
  Harness h;
  Harness::User ana = h.make_user("ana");  // the owner
  Harness::User mod = h.make_user("mod"), peer = h.make_user("peer"), junior = h.make_user("junior"),
                plain = h.make_user("plain"), stranger = h.make_user("stranger");
  std::string server = h.create_server(ana);
  std::string channel = h.first_channel(ana, server);

  void SetUp() override {
    for (auto* u : {&mod, &peer, &junior, &plain}) h.join(*u, server);
    // Created first, so pushed above the one created after it.
    auto high = role("Modération", flags::KICK_MEMBERS | flags::MODERATE_MEMBERS | flags::MANAGE_MESSAGES);
    auto low = role("Junior", flags::KICK_MEMBERS | flags::MODERATE_MEMBERS);
    give(mod, high);
    give(peer, high);
    give(junior, low);
    h.hub.events.clear();
  }

  std::string role(const std::string& name, std::uint64_t permissions) {
    auto r = h.call("POST", "/servers/" + server + "/roles", &ana, {{"name", name}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    std::string id = r.body["id"];
    EXPECT_EQ(
        h.call("PATCH", "/servers/" + server + "/roles/" + id, &ana, {{"permissions", permissions}}).status,
        200);
    return id;
  }
  void give(const Harness::User& u, const std::string& role_id) {
    EXPECT_EQ(
        h.call("PUT", "/servers/" + server + "/members/" + u.id + "/roles/" + role_id, &ana).status / 100, 2);
  }
  bool is_member(const Harness::User& u) {
    auto r = h.db->read([&](store::Conn& c) {
      return c.prepare("SELECT 1 FROM members WHERE server_id = ?1 AND user_id = ?2")
          .bind(1, *parse_id(server))
          .bind(2, *parse_id(u.id))
          .step();
    });
    return r && *r;
  }
  std::optional<std::int64_t> timeout_of(const Harness::User& u) {
    auto r = h.db->read([&](store::Conn& c) -> std::optional<std::int64_t> {
      auto s = c.prepare("SELECT timeout_until FROM members WHERE server_id = ?1 AND user_id = ?2");
      s.bind(1, *parse_id(server)).bind(2, *parse_id(u.id));
      if (!s.step() || s.is_null(0)) return std::nullopt;
      return s.int64(0);
    });
    return r ? *r : std::nullopt;
  }
  std::string member_path(const Harness::User& target, const std::string& action) {
    return "/servers/" + server + "/members/" + target.id + "/" + action;
  }
  std::int64_t message(std::int64_t created_at) {
    auto id = next_id();
    EXPECT_TRUE(h.db->write([&](store::Conn& c) {
      c.prepare(
           "INSERT INTO messages(id, channel_id, server_id, author_id, content, created_at) "
           "VALUES (?1, ?2, ?3, ?4, 'texte', ?5)")
          .bind(1, id)
          .bind(2, *parse_id(channel))
          .bind(3, *parse_id(server))
          .bind(4, *parse_id(ana.id))
          .bind(5, created_at)
          .run();
      return true;
    }));
    return id;
  }
};

TEST_F(Moderation, KickFollowsTheRightAndTheHierarchy) {
  struct Case {
    const char* label;
    const Harness::User* actor;
    const Harness::User* target;
    int status;
  };
  const Case refused[] = {
      {"without the right", &plain, &junior, 403},
      {"an equal role", &mod, &peer, 403},
      {"a higher role", &junior, &mod, 403},
      {"the owner", &mod, &ana, 403},
      {"oneself", &mod, &mod, 400},
      {"not a member", &mod, &stranger, 404},
      {"from outside the server", &stranger, &plain, 404},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    auto r = h.call("POST", member_path(*c.target, "kick"), c.actor);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
    EXPECT_TRUE(r.body["error"].is_string());
  }
  for (auto* u : {&mod, &peer, &junior, &plain}) EXPECT_TRUE(is_member(*u));
  EXPECT_EQ(count_events(h.hub, protocol::type::MEMBER_KICKED), 0);
  EXPECT_EQ(count_events(h.hub, protocol::type::MEMBER_REMOVE), 0);

  // Above them: the moderator over a plain member, the owner over the moderator.
  const std::pair<const Harness::User*, const Harness::User*> accepted[] = {{&mod, &junior}, {&ana, &mod}};
  for (auto [actor, target] : accepted) {
    h.hub.events.clear();
    auto r = h.call("POST", member_path(*target, "kick"), actor);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_FALSE(is_member(*target));
    auto* kicked = h.hub.last(std::string(protocol::type::MEMBER_KICKED));
    ASSERT_NE(kicked, nullptr);
    EXPECT_EQ(kicked->to.kind, Kind::User);
    EXPECT_EQ(kicked->to.id, *parse_id(target->id));
    EXPECT_EQ(kicked->data["server_id"], server);
    auto* removed = h.hub.last(std::string(protocol::type::MEMBER_REMOVE));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->to.kind, Kind::ServerMembers);
    EXPECT_EQ(removed->data["user_id"], target->id);
    // Their list of servers changes, as when leaving.
    auto* list = h.hub.last(std::string(protocol::type::SERVER_UPDATE));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->to.kind, Kind::User);
    EXPECT_EQ(list->to.id, *parse_id(target->id));
  }
  // Kicked members are outsiders now.
  EXPECT_EQ(h.call("GET", "/servers/" + server, &junior).status, 404);
}

TEST_F(Moderation, TimeoutsFollowTheRightAndTheHierarchyAndTellOnlyTheMember) {
  struct Case {
    const char* label;
    const Harness::User* actor;
    const Harness::User* target;
    json body;
    int status;
  };
  const Case refused[] = {
      {"without the right", &plain, &junior, {{"duration_seconds", 60}}, 403},
      {"an equal role", &mod, &peer, {{"duration_seconds", 60}}, 403},
      {"a higher role", &junior, &mod, {{"duration_seconds", 60}}, 403},
      {"the owner", &mod, &ana, {{"duration_seconds", 60}}, 403},
      {"oneself", &mod, &mod, {{"duration_seconds", 60}}, 400},
      {"no duration", &mod, &plain, json::object(), 400},
      {"zero seconds", &mod, &plain, {{"duration_seconds", 0}}, 400},
      {"over 28 days", &mod, &plain, {{"duration_seconds", 2419201}}, 400},
      {"duration as text", &mod, &plain, {{"duration_seconds", "60"}}, 400},
      {"reason too long", &mod, &plain, {{"duration_seconds", 60}, {"reason", std::string(513, 'x')}}, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    auto r = h.call("POST", member_path(*c.target, "timeout"), c.actor, c.body);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
  }
  for (auto* u : {&ana, &mod, &peer, &junior, &plain}) EXPECT_EQ(timeout_of(*u), std::nullopt);
  EXPECT_EQ(count_events(h.hub, protocol::type::USER_TIMEOUT), 0);

  auto now = h.clock.now_ms();
  auto r = h.call("POST", member_path(plain, "timeout"), &mod,
                  {{"duration_seconds", 2419200}, {"reason", std::string(512, 'x')}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(timeout_of(plain), now + 2419200LL * 1000);
  auto* e = h.hub.last(std::string(protocol::type::USER_TIMEOUT));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->to.kind, Kind::User);
  EXPECT_EQ(e->to.id, *parse_id(plain.id));
  EXPECT_EQ(e->data, json({{"server_id", server},
                           {"expires_at", iso8601(now + 2419200LL * 1000)},
                           {"reason", std::string(512, 'x')}}));

  // Lifting is refused on the same terms, then clears it and tells the member.
  EXPECT_EQ(h.call("DELETE", member_path(plain, "timeout"), &peer).status, 200);
  EXPECT_EQ(timeout_of(plain), std::nullopt);
  auto* lifted = h.hub.last(std::string(protocol::type::USER_TIMEOUT_LIFTED));
  ASSERT_NE(lifted, nullptr);
  EXPECT_EQ(lifted->to.id, *parse_id(plain.id));
  EXPECT_EQ(lifted->data, json({{"server_id", server}}));
  EXPECT_EQ(h.call("DELETE", member_path(mod, "timeout"), &junior).status, 403);
}

TEST_F(Moderation, AnEndedTimeoutIsLiftedByTheSweeper) {
  auto now = h.clock.now_ms();
  ASSERT_EQ(h.call("POST", member_path(plain, "timeout"), &mod, {{"duration_seconds", 60}}).status, 200);
  ASSERT_EQ(h.call("POST", member_path(junior, "timeout"), &mod, {{"duration_seconds", 120}}).status, 200);
  h.hub.events.clear();
  api::moderation::end_timeouts(h.services(), now + 59'999);
  EXPECT_EQ(count_events(h.hub, protocol::type::USER_TIMEOUT_LIFTED), 0);
  EXPECT_TRUE(timeout_of(plain).has_value());

  api::moderation::end_timeouts(h.services(), now + 60'000);
  ASSERT_EQ(count_events(h.hub, protocol::type::USER_TIMEOUT_LIFTED), 1);
  auto* e = h.hub.last(std::string(protocol::type::USER_TIMEOUT_LIFTED));
  EXPECT_EQ(e->to.kind, Kind::User);
  EXPECT_EQ(e->to.id, *parse_id(plain.id));
  EXPECT_EQ(e->data["server_id"], server);
  EXPECT_EQ(timeout_of(plain), std::nullopt);
  EXPECT_TRUE(timeout_of(junior).has_value());
  // Told once only.
  api::moderation::end_timeouts(h.services(), now + 61'000);
  EXPECT_EQ(count_events(h.hub, protocol::type::USER_TIMEOUT_LIFTED), 1);
}

TEST_F(Moderation, PurgeDeletesTheNewestMessagesInOneGo) {
  const std::int64_t t0 = 1'800'000'000'000;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(message(t0 + i * 1000));
  auto path = "/channels/" + channel + "/purge";
  struct Case {
    const char* label;
    const Harness::User* who;
    json body;
    int status;
  };
  const Case refused[] = {
      {"without the right", &junior, {{"limit", 2}}, 403},
      {"outsider", &stranger, {{"limit", 2}}, 404},
      {"limit zero", &mod, {{"limit", 0}}, 400},
      {"limit above 1000", &mod, {{"limit", 1001}}, 400},
      {"not a date", &mod, {{"limit", 2}, {"before", "hier"}}, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(h.call("POST", path, c.who, c.body).status, c.status);
  }
  EXPECT_EQ(h.count("messages"), 5);
  EXPECT_EQ(count_events(h.hub, protocol::type::CHANNEL_PURGE), 0);

  auto r = h.call("POST", path, &mod, {{"limit", 2}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body, json({{"deleted", 2}}));
  auto* e = h.hub.last(std::string(protocol::type::CHANNEL_PURGE));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->to.kind, Kind::ChannelReaders);
  EXPECT_EQ(e->data["channel_id"], channel);
  EXPECT_EQ(e->data["deleted"], 2);
  // The oldest three remain; then only those before the third one's time go.
  EXPECT_EQ(h.count("messages"), 3);
  r = h.call("POST", path, &mod, {{"limit", 1000}, {"before", iso8601(t0 + 2000)}});
  EXPECT_EQ(r.body, json({{"deleted", 2}}));
  auto left = h.rows("messages");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find(std::to_string(ids[2])), std::string::npos);
  // An offset time names the same instant.
  EXPECT_EQ(h.call("POST", path, &mod, {{"before", "2027-01-15T09:00:01.000+01:00"}}).body,
            json({{"deleted", 0}}));
}

TEST_F(Moderation, UserSearchTakesWildcardsLiterally) {
  for (const char* name : {"a_b", "axb", "a%c", "abc", "a\\d"}) h.join(h.make_user(name), server);
  h.make_user("a_outsider");
  auto names = [&](const std::string& query, const Harness::User& who) {
    auto r = h.call("GET", "/users/search?" + query, &who);
    std::set<std::string> out;
    if (r.status != 200) return std::set<std::string>{"status " + std::to_string(r.status)};
    EXPECT_LE(r.body.size(), 10u);
    for (const auto& u : r.body) {
      EXPECT_TRUE(u.contains("id") && u.contains("avatar") && u.contains("discriminator")) << u;
      EXPECT_FALSE(u.contains("email"));
      out.insert(u["username"].get<std::string>());
    }
    return out;
  };
  using S = std::set<std::string>;
  EXPECT_EQ(names("q=a_", ana), (S{"a_b", "a_outsider"}));
  EXPECT_EQ(names("q=a%25", ana), (S{"a%c"}));
  EXPECT_EQ(names("q=a%5C", ana), (S{"a\\d"}));
  EXPECT_EQ(names("q=A_&server_id=" + server, ana), (S{"a_b"}));
  EXPECT_EQ(names("q=a&server_id=" + server, ana), (S{"a_b", "axb", "a%c", "abc", "a\\d", "ana"}));
  EXPECT_EQ(names("q=a", ana), (S{"status 400"}));
  EXPECT_EQ(names("q=", ana), (S{"status 400"}));
  EXPECT_EQ(names("q=" + std::string(33, 'a'), ana), (S{"status 400"}));
  EXPECT_EQ(names("q=ab&server_id=" + server, stranger), (S{"status 404"}));
  for (int i = 0; i < 12; ++i) h.make_user("zz" + std::to_string(i));
  EXPECT_EQ(names("q=zz", ana).size(), 10u);
}

TEST_F(Moderation, MembersListShowsPublicFieldsOnly) {
  ASSERT_EQ(h.call("PATCH", "/user/status", &plain, {{"custom_status", "En pause"}}).status / 100, 2);
  auto r = h.call("GET", "/servers/" + server + "/members", &plain);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body.size(), 5u);
  const std::set<std::string> allowed = {"user_id",       "username",      "nickname",     "avatar",
                                         "status",        "is_owner",      "tags",         "roles",
                                         "activity_type", "activity_name", "custom_status"};
  for (const auto& m : r.body) {
    for (const auto& [key, value] : m.items())
      EXPECT_TRUE(allowed.count(key)) << "unexpected member field " << key;
    for (const char* key : {"activity_type", "activity_name", "custom_status", "roles", "status"})
      EXPECT_TRUE(m.contains(key)) << key;
    if (m["user_id"] == plain.id) {
      EXPECT_EQ(m["custom_status"], "En pause");
    }
    if (m["user_id"] == ana.id) {
      EXPECT_EQ(m["is_owner"], true);
    }
    if (m["user_id"] == mod.id) {
      EXPECT_EQ(m["roles"].size(), 1u);
    }
  }
  auto detailed = h.call("GET", "/servers/" + server + "/members/detailed", &plain);
  ASSERT_EQ(detailed.status, 200);
  ASSERT_EQ(detailed.body.size(), 5u);
  for (const auto& m : detailed.body) {
    EXPECT_EQ(m.size(), 2u) << m;
    if (m["user_id"] == junior.id) {
      EXPECT_EQ(m["roles"].size(), 1u);
    }
    if (m["user_id"] == plain.id) {
      EXPECT_EQ(m["roles"], json::array());
    }
  }
  EXPECT_EQ(h.call("GET", "/servers/" + server + "/members/detailed", &stranger).status, 404);
}

TEST_F(Moderation, ServerDetailAndAcceptingTheRules) {
  auto d = h.call("GET", "/servers/" + server, &plain);
  ASSERT_EQ(d.status, 200);
  for (const char* key : {"id", "name", "owner_id", "verification_enabled", "verification_rules", "banner",
                          "icon", "welcome_message", "description", "member_count"})
    EXPECT_TRUE(d.body["server"].contains(key)) << key;
  EXPECT_EQ(d.body["server"]["member_count"], 5);
  for (const char* key : {"slowmode_delay", "archived", "hidden", "topic", "type"})
    EXPECT_TRUE(d.body["channels"][0].contains(key)) << key;
  for (const auto& role : d.body["roles"])
    EXPECT_TRUE(role.contains("permissions") && role.contains("is_everyone"));
  EXPECT_TRUE(d.body["member"]["verified_at"].is_null());

  auto first = h.clock.now_ms();
  EXPECT_EQ(h.call("POST", "/servers/" + server + "/verify", &plain).body, json({{"ok", true}}));
  h.clock.advance_ms(5000);
  EXPECT_EQ(h.call("POST", "/servers/" + server + "/verify", &plain).status, 200);
  EXPECT_EQ(h.call("GET", "/servers/" + server, &plain).body["member"]["verified_at"], iso8601(first));
  EXPECT_TRUE(h.call("GET", "/servers/" + server, &junior).body["member"]["verified_at"].is_null());
  EXPECT_EQ(h.call("POST", "/servers/" + server + "/verify", &stranger).status, 404);
}

}  // namespace
