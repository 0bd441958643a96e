// The one access rule: who holds which flags in a server, who may view a channel, and the gateway
// and the routes giving the same answer.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "gateway/store_policy.h"
#include "perm/access.h"
#include "perm/presence.h"
#include "perm/rule.h"
#include "protocol/protocol.h"
#include "store/communities.h"
#include "store/database.h"
#include "support/harness.h"
#include "util/ids.h"

using namespace lw;
namespace flags = lw::protocol::perm;

namespace {

// Builds one small server whose users differ in how they get, or fail to get, the right to view a
// channel, and puts the same questions to the permission code, the gateway's policy and the HTTP
// routes. The fixture joins three users, writes two roles straight to the database and then
// narrows the everyone role, so the server tests start from the same known sets. They share one
// database: what a route or helper writes is what the policy reads next. The stale-reading test
// needs its steps run in order. The last two tests use no server and walk plain tables of inputs.
struct PermTest : ::testing::Test, test::Harness {
  User alice = make_user("alice");  // owner
  User bob = make_user("bob");      // the everyone role only
  User carol = make_user("carol");  // a role that may view
  User dave = make_user("dave");    // an administrator role
  User eve = make_user("eve");      // not a member
  std::string server = create_server(alice);
  std::string channel = first_channel(alice, server);

  std::int64_t sid() const { return *parse_id(server); }
  static std::int64_t uid(const User& u) { return *parse_id(u.id); }

  void SetUp() override {
    join(bob, server);
    join(carol, server);
    join(dave, server);
    // The ids 901 and 902 are fixed so that tests can name these roles in route paths.
    give_role(carol, 901, flags::VIEW_CHANNEL | flags::SEND_MESSAGES);
    give_role(dave, 902, flags::ADMINISTRATOR);
    // Leaves VIEW_CHANNEL out, so bob cannot see the channel, while carol can through role 901 and
    // dave as an administrator.
    set_everyone(flags::SEND_MESSAGES);
  }

  // Writes the role and its holder in one database call instead of using the routes, which lets
  // the caller choose the role's id.
  void give_role(const User& who, std::int64_t role_id, std::uint64_t permissions) {
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      store::RoleRow r;
      r.id = role_id;
      r.server_id = sid();
      r.name = "r" + std::to_string(role_id);
      r.permissions = permissions;
      r.position = 1;
      store::insert_role(c, r);
      auto s = c.prepare("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?1, ?2, ?3)");
      s.bind(1, sid()).bind(2, uid(who)).bind(3, role_id);
      s.run();
      return true;
    }));
  }

  // Uses the route and needs the role to exist already. A failed assertion here ends this helper,
  // not the test that called it.
  void give_role_only(const User& who, std::int64_t role_id) {
    auto r = call("PUT", "/servers/" + server + "/members/" + who.id + "/roles/" + std::to_string(role_id),
                  &alice);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }

  // Replaces the whole set instead of adding to it: after set_everyone(VIEW_CHANNEL) the role no
  // longer carries SEND_MESSAGES.
  void set_everyone(std::uint64_t permissions) {
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      auto s = c.prepare("UPDATE roles SET permissions = ?1 WHERE server_id = ?2 AND is_everyone = 1");
      s.bind(1, static_cast<std::int64_t>(permissions)).bind(2, sid());
      s.run();
      return true;
    }));
  }

  // One dereference is for the outcome of the read, the other for the row inside it, so the
  // channel must exist.
  store::ChannelRow channel_row() {
    auto r = db->read([&](store::Conn& c) { return store::channel_by_id(c, *parse_id(channel)); });
    return **r;
  }
};

TEST_F(PermTest, OwnerAndAdministratorsHoldEverythingOthersTheirRolesUnion) {
  const std::map<std::string, std::pair<const User*, std::uint64_t>> cases = {
      {"owner", {&alice, protocol::k_all_permissions}},
      {"everyone only", {&bob, flags::SEND_MESSAGES}},
      {"role", {&carol, flags::VIEW_CHANNEL | flags::SEND_MESSAGES}},
      {"administrator", {&dave, protocol::k_all_permissions}},
      {"outsider", {&eve, 0}},
  };
  auto ch = channel_row();
  for (const auto& [label, c] : cases) {
    auto [user, want] = c;
    auto got =
        db->read([&](store::Conn& conn) { return perm::in_server(conn, sid(), uid(*user), clock.now_ms()); });
    EXPECT_EQ(*got, want) << label;
    // The channel has had no overwrites from the fixture, so the answer must follow from the
    // server-wide set alone: bob's holds just SEND_MESSAGES and gives false, carol's includes
    // VIEW_CHANNEL and gives true.
    auto view =
        db->read([&](store::Conn& conn) { return perm::may_view(conn, ch, uid(*user), clock.now_ms()); });
    EXPECT_EQ(*view, (want & flags::VIEW_CHANNEL) != 0) << label;
  }
}

TEST_F(PermTest, TheGatewayAndTheRoutesAgreeOnWhoMayViewAChannel) {
  gateway::StorePolicy policy(*db);
  const std::vector<std::int64_t> everybody = {uid(alice), uid(bob), uid(carol), uid(dave), uid(eve)};
  auto cid = *parse_id(channel);

  // Eve is among the candidates on purpose: the policy has to drop a user who is not a member, not
  // merely sort members.
  auto readers = policy.channel_readers(cid, everybody);
  EXPECT_EQ(readers, (std::unordered_set<std::int64_t>{uid(alice), uid(carol), uid(dave)}));
  for (const User* u : {&alice, &bob, &carol, &dave, &eve}) {
    auto hide = call("POST", "/channels/" + channel + "/hide", u);
    // Compares two yes-or-no answers: 404 must come exactly for the users the policy left out.
    // Other statuses count as the channel being visible.
    EXPECT_EQ(hide.status == 404, readers.count(uid(*u)) == 0) << u->id << " answered " << hide.status;
  }

  // When the everyone role may view, every member may, and only members.
  set_everyone(flags::VIEW_CHANNEL);
  // The same policy object is asked again after a direct database write, so it must notice changes
  // that did not come through a route.
  EXPECT_EQ(policy.channel_readers(cid, everybody),
            (std::unordered_set<std::int64_t>{uid(alice), uid(bob), uid(carol), uid(dave)}));
  EXPECT_NE(call("POST", "/channels/" + channel + "/hide", &bob).status, 404);
  // An unknown channel has no readers, not even the owner or an administrator.
  EXPECT_TRUE(policy.channel_readers(999'999, everybody).empty());
}

// The gateway keeps what it read of a server until the database says something changed: every
// kind of write that can change who views a channel must show at the very next delivery.
TEST_F(PermTest, TheGatewayNeverDeliversOnAStaleReading) {
  // One policy object serves all the steps. A fresh one per step would have nothing old to deliver
  // on.
  gateway::StorePolicy policy(*db);
  const std::vector<std::int64_t> everybody = {uid(alice), uid(bob), uid(carol), uid(dave), uid(eve)};
  auto cid = *parse_id(channel);
  using Set = std::unordered_set<std::int64_t>;
  auto readers = [&] { return policy.channel_readers(cid, everybody); };
  // This first reading has to come before the writes, so that the policy already holds an answer
  // which the first step makes outdated.
  ASSERT_EQ(readers(), (Set{uid(alice), uid(carol), uid(dave)}));
  std::string everyone;
  for (const auto& r : call("GET", "/servers/" + server + "/roles", &alice).body)
    if (r["is_everyone"]) everyone = r["id"];
  auto ok = [](const test::Reply& r) { return r.status == 200 || r.status == 201; };

  struct Step {
    const char* what;
    std::function<bool()> write;
    Set after;
  };
  // The steps build on each other, so each expected set includes the effect of the earlier ones.
  // Moving or removing one changes what the later ones should give.
  const std::vector<Step> steps = {
      {"a role loses VIEW_CHANNEL",
       [&] {
         return ok(call("PATCH", "/servers/" + server + "/roles/901", &alice, {{"permissions", 0}}));
       },
       {uid(alice), uid(dave)}},
      {"an overwrite gives it to the everyone role",
       [&] {
         // Bob and carol now view through the channel, although neither has the flag from a role.
         return ok(call("PUT", "/channels/" + channel + "/permissions/" + everyone, &alice,
                        {{"target_type", "role"}, {"allow", flags::VIEW_CHANNEL}, {"deny", 0}}));
       },
       {uid(alice), uid(bob), uid(carol), uid(dave)}},
      {"a member's own overwrite takes it from him",
       [&] {
         // The member's overwrite wins over the everyone role's, so bob drops out while the others
         // stay.
         return ok(call("PUT", "/channels/" + channel + "/permissions/" + bob.id, &alice,
                        {{"target_type", "member"}, {"allow", 0}, {"deny", flags::VIEW_CHANNEL}}));
       },
       {uid(alice), uid(carol), uid(dave)}},
      {"the administrator loses the role that made him one",
       [&] {
         // The set stays the same: dave is no longer an administrator, but the everyone overwrite
         // from the second step still lets him view.
         return ok(call("DELETE", "/servers/" + server + "/members/" + dave.id + "/roles/902", &alice));
       },
       {uid(alice), uid(carol), uid(dave)}},
      {"a role overwrite takes it from that role's holders",
       [&] {
         // Carol still holds 901 from the fixture, so this also expects 200 when a role is given
         // twice.
         give_role_only(carol, 901);
         return ok(call("PUT", "/channels/" + channel + "/permissions/901", &alice,
                        {{"target_type", "role"}, {"allow", 0}, {"deny", flags::VIEW_CHANNEL}}));
       },
       {uid(alice), uid(dave)}},
      {"the role is deleted, and its overwrite with it",
       [&] { return ok(call("DELETE", "/servers/" + server + "/roles/901", &alice)); },
       {uid(alice), uid(carol), uid(dave)}},
      {"a member leaves",
       [&] { return ok(call("POST", "/servers/" + server + "/leave", &carol)); },
       {uid(alice), uid(dave)}},
      {"the member's overwrite is removed",
       [&] { return ok(call("DELETE", "/channels/" + channel + "/permissions/" + bob.id, &alice)); },
       {uid(alice), uid(bob), uid(dave)}},
  };
  for (const auto& step : steps) {
    // A failed write ends the test at once, because the following sets would be wrong without it.
    ASSERT_TRUE(step.write()) << step.what;
    EXPECT_EQ(readers(), step.after) << step.what;
  }
}

TEST_F(PermTest, FlagSetsOutsideZeroToTwoPowerFiftyThreeAndEveryoneRoleChangesAreRefused) {
  std::string everyone;
  for (const auto& r : call("GET", "/servers/" + server + "/roles", &alice).body)
    if (r["is_everyone"]) everyone = r["id"];
  // Covers a negative number, 2^53 itself, a fraction and three values that are not numbers.
  const nlohmann::json bad[] = {-1, 9007199254740992.0, 1.5, "5", nullptr, true};
  for (const auto& v : bad) {
    EXPECT_EQ(call("PATCH", "/servers/" + server + "/roles/901", &alice, {{"permissions", v}}).status, 400)
        << v;
    for (const char* member : {"allow", "deny"}) {
      // The rest of the body is valid and one field at a time is spoiled, so a 400 can be put down
      // to that field.
      nlohmann::json body = {{"target_type", "role"}, {"allow", 0}, {"deny", 0}};
      body[member] = v;
      EXPECT_EQ(call("PUT", "/channels/" + channel + "/permissions/901", &alice, body).status, 400)
          << member << " " << v;
    }
  }
  // Sent as a floating-point number: a whole value in range is accepted in that form, and a double
  // holds 2^53 - 1 exactly.
  auto top =
      call("PATCH", "/servers/" + server + "/roles/901", &alice, {{"permissions", 9007199254740991.0}});
  EXPECT_EQ(top.status, 200) << "2^53 - 1 is the largest set";
  EXPECT_EQ(top.body["permissions"], 9007199254740991ULL);

  // The everyone role cannot be renamed, deleted or handed to a member, even by the owner.
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/roles/" + everyone, &alice, {{"name", "tous"}}).status,
            400);
  EXPECT_EQ(call("DELETE", "/servers/" + server + "/roles/" + everyone, &alice).status, 400);
  EXPECT_EQ(call("PUT", "/servers/" + server + "/members/" + bob.id + "/roles/" + everyone, &alice).status,
            400);
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/roles/" + everyone, &alice, {{"permissions", 0}}).status,
            200)
      << "its flags change like any role's";
}

TEST(Posting, AnAnnouncementChannelTakesAModeratorsRightNotSendMessages) {
  struct Case {
    const char* type;
    std::uint64_t set;
    bool may;
  };
  for (const auto& c :
       {Case{"text", flags::SEND_MESSAGES, true}, Case{"text", flags::SEND_ANNOUNCEMENTS, false},
        Case{"announcement", flags::SEND_MESSAGES, false},
        Case{"announcement", flags::SEND_ANNOUNCEMENTS, true},
        Case{"announcement", flags::MANAGE_MESSAGES, true}, Case{"forum", 0, false}}) {
    // VIEW_CHANNEL is added to each set, so a refusal comes from the missing posting right and not
    // from an unseen channel.
    EXPECT_EQ(perm::may_post(c.type, c.set | flags::VIEW_CHANNEL), c.may) << c.type << " " << c.set;
  }
}

TEST(Presence, OthersSeeInvisibleAndDisconnectedUsersOffline) {
  struct Case {
    const char* chosen;
    bool connected;
    const char* seen;
  };
  for (const auto& c :
       {Case{"online", true, "online"}, Case{"idle", true, "idle"}, Case{"dnd", true, "dnd"},
        Case{"invisible", true, "offline"}, Case{"offline", true, "offline"}, Case{"dnd", false, "offline"},
        Case{"online", false, "offline"}, Case{"", true, "online"}}) {
    // The connection outweighs the choice: "dnd" is seen as "dnd" while connected and as "offline"
    // once not.
    EXPECT_EQ(perm::seen_by_others(c.chosen, c.connected), c.seen) << c.chosen << " " << c.connected;
  }
}

}  // namespace
