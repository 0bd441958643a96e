// Random servers checked through the routes against a small model of the permission rule written
// here, apart from the server's code: roles with flags above bit 32, overwrites with flags in both
// sets, administrators, timeouts, member overwrites. A failing case names its seed; rerun it alone
// with LW_PERM_SEED=<seed>.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "protocol/protocol.h"
#include "store/database.h"
#include "support/harness.h"
#include "util/ids.h"

using namespace lw;
using nlohmann::json;

namespace {

namespace F = lw::protocol::perm;
// Builds a random server through the routes and the database, keeps a matching model in memory,
// and checks that the routes answer each member as the model predicts. A seed fixes the random
// draws, so the order in which they are made is part of the case. Setup must finish before the
// checks, which compare listing, reading, editing, inviting and role changes with the model's flag
// sets. Requests that succeed during the checks either leave permissions alone or are undone,
// since the model is not updated any more by then.
constexpr std::uint64_t ALL = (std::uint64_t{1} << 53) - 1;

// ---- the model

struct ModelRole {
  std::string id;
  std::uint64_t flags = 0;
  int position = 0;
};

// The target is a user id when member is true, otherwise a role id, which may be the everyone
// role's. A flag in both sets ends up allowed, because deny is applied first: set 6, deny 2, allow
// 10 gives (6 & ~2) | 10 = 14.
struct ModelOverwrite {
  bool member = false;
  std::string target;
  std::uint64_t allow = 0, deny = 0;
};

// The pointer refers to the fixture's own users, so the people vector must not grow while these
// exist. A timeout that has already run out leaves timed_out false.
struct ModelMember {
  const test::Harness::User* user = nullptr;
  std::set<std::string> roles;
  bool timed_out = false;
};

struct Model {
  std::string owner_id;
  ModelRole everyone;
  std::vector<ModelRole> roles;  // not the everyone role

  const ModelRole* role(const std::string& id) const {
    for (const auto& r : roles)
      if (r.id == id) return &r;
    return nullptr;
  }
  // Ignores timeouts and overwrites; the callers apply those.
  std::uint64_t base(const ModelMember& m) const {
    std::uint64_t set = everyone.flags;
    for (const auto& r : roles)
      if (m.roles.count(r.id)) set |= r.flags;
    return set;
  }
  // Judged on the server-wide roles alone, so an ADMINISTRATOR flag in a channel overwrite makes
  // nobody an administrator, and a timeout takes nothing from one.
  bool admin(const ModelMember& m) const { return m.user->id == owner_id || (base(m) & F::ADMINISTRATOR); }
  std::uint64_t in_server(const ModelMember& m) const {
    if (admin(m)) return ALL;
    return m.timed_out ? base(m) & (F::VIEW_CHANNEL | F::READ_MESSAGE_HISTORY) : base(m);
  }
  // The layers go from general to particular: everyone role, held roles, the member himself. Each
  // can undo the one before it, so their order decides the result.
  std::uint64_t in_channel(const ModelMember& m, const std::vector<ModelOverwrite>& ows) const {
    if (admin(m)) return ALL;
    std::uint64_t set = base(m);
    for (const auto& o : ows)
      if (!o.member && o.target == everyone.id) set = (set & ~o.deny) | o.allow;
    // The overwrites of held roles are pooled before they are applied, so their order does not
    // matter: if one role denies a flag and another allows it, it is allowed.
    std::uint64_t allow = 0, deny = 0;
    for (const auto& o : ows)
      if (!o.member && m.roles.count(o.target)) allow |= o.allow, deny |= o.deny;
    set = (set & ~deny) | allow;
    for (const auto& o : ows)
      if (o.member && o.target == m.user->id) set = (set & ~o.deny) | o.allow;
    // Without VIEW_CHANNEL the other flags count for nothing in this channel.
    if (!(set & F::VIEW_CHANNEL)) return 0;
    // The timeout is applied last, so no overwrite can give back what it takes.
    return m.timed_out ? set & (F::VIEW_CHANNEL | F::READ_MESSAGE_HISTORY) : set;
  }
  // Being an administrator does not raise this: unlike the owner, one is still bound by the
  // position of his highest role. With no role the result is 0, below position 1, so no created
  // role can be managed.
  int top(const ModelMember& m) const {
    if (m.user->id == owner_id) return 1 << 30;
    int top = 0;
    for (const auto& r : roles)
      if (m.roles.count(r.id)) top = std::max(top, r.position);
    return top;
  }
};

// ---- random cases

struct PermissionModelTest : ::testing::Test, test::Harness {
  User owner = make_user("owner");
  std::vector<User> people;

  void SetUp() override {
    for (int i = 0; i < 6; ++i) people.push_back(make_user("member" + std::to_string(i)));
  }

  std::uint64_t random_flags(std::mt19937_64& rng, double density) {
    std::bernoulli_distribution bit(density);
    std::uint64_t set = 0;
    // Reaches bit 52, the highest one in ALL, so the routes do not refuse a set as out of range.
    for (int n = 1; n < 53; ++n)
      if (bit(rng)) set |= std::uint64_t{1} << n;
    // Viewing decides most outcomes: make it a coin toss, and administrators rare.
    if (std::bernoulli_distribution(0.5)(rng))
      set |= F::VIEW_CHANNEL;
    else
      set &= ~F::VIEW_CHANNEL;
    if (std::bernoulli_distribution(0.06)(rng)) set |= F::ADMINISTRATOR;
    return set;
  }

  std::int64_t id_of(const std::string& text) { return *parse_id(text); }

  void time_out(const std::string& server, const User& who, std::int64_t until) {
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      auto s = c.prepare("UPDATE members SET timeout_until = ?1 WHERE server_id = ?2 AND user_id = ?3");
      s.bind(1, until).bind(2, id_of(server)).bind(3, id_of(who.id));
      s.run();
      // Tells whether exactly one membership row was hit.
      return c.changes() == 1;
    }));
  }

  // One random server, checked for every member, channel and guarded action. Returns the number
  // of checks made.
  int run_case(std::uint64_t seed);
};

// Returns a count, so it has to use EXPECT: the fatal ASSERT macros work only in functions
// returning void.
int PermissionModelTest::run_case(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  // Gives an index from 0 to n - 1, so n must be at least 1.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  int checks = 0;

  Model model;
  model.owner_id = owner.id;
  auto server = create_server(owner);
  // The owner stays at index 0; the choice of a role's receiver below relies on that.
  std::vector<ModelMember> members{{&owner, {}, false}};
  for (auto& p : people) {
    join(p, server);
    members.push_back({&p, {}, false});
  }

  // Roles, created one by one: each new one takes position 1 and lifts the others.
  int role_count = static_cast<int>(pick(7));
  for (int i = 0; i < role_count; ++i) {
    auto made = call("POST", "/servers/" + server + "/roles", &owner, {{"name", "r" + std::to_string(i)}});
    EXPECT_EQ(made.status, 201) << made.body.dump();
    // Follows the server's renumbering: after three roles the positions are 3, 2, 1 in order of
    // creation.
    for (auto& r : model.roles) ++r.position;
    model.roles.push_back({made.body["id"], random_flags(rng, 0.25), 1});
    auto& role = model.roles.back();
    EXPECT_EQ(made.body["position"], 1);
    EXPECT_EQ(call("PATCH", "/servers/" + server + "/roles/" + role.id, &owner, {{"permissions", role.flags}})
                  .status,
              200);
  }
  for (const auto& r : call("GET", "/servers/" + server + "/roles", &owner).body) {
    if (r["is_everyone"]) {
      model.everyone = {r["id"], 0, 0};
      continue;
    }
    // A role the model does not know gives null, which is tested before its position is read.
    auto* mine = model.role(r["id"]);
    EXPECT_TRUE(mine && mine->position == r["position"]) << r.dump();
  }
  model.everyone.flags = random_flags(rng, 0.3);
  // An administrator flag here would make every member one and leave the other rules untested.
  model.everyone.flags &= ~F::ADMINISTRATOR;
  EXPECT_EQ(call("PATCH", "/servers/" + server + "/roles/" + model.everyone.id, &owner,
                 {{"permissions", model.everyone.flags}})
                .status,
            200);
  for (auto& m : members) {
    if (m.user == &owner) continue;
    for (const auto& r : model.roles) {
      if (!chance(0.35)) continue;
      m.roles.insert(r.id);
      EXPECT_EQ(
          call("PUT", "/servers/" + server + "/members/" + m.user->id + "/roles/" + r.id, &owner).status,
          200);
    }
    // A timeout in force, or one already over.
    if (chance(0.15)) {
      m.timed_out = true;
      time_out(server, *m.user, clock.now_ms() + 3'600'000);
    } else if (chance(0.1)) {
      // A timeout that ended a millisecond ago must have no effect, so the model does not record
      // it.
      time_out(server, *m.user, clock.now_ms() - 1);
    }
  }

  // Channels, each with random overwrites of the everyone role, some roles and some members.
  std::vector<std::string> channels{first_channel(owner, server)};
  for (int i = 0; i < 2; ++i) {
    auto made = call("POST", "/servers/" + server + "/channels", &owner, {{"name", "c" + std::to_string(i)}});
    EXPECT_EQ(made.status, 201) << made.body.dump();
    channels.push_back(made.body["id"]);
  }
  std::map<std::string, std::vector<ModelOverwrite>> overwrites;
  for (const auto& ch : channels) {
    auto add = [&](bool member, const std::string& target) {
      // Braces evaluate from left to right, so the allow set is drawn before the deny set and a
      // seed keeps its meaning.
      ModelOverwrite o{member, target, random_flags(rng, 0.15), random_flags(rng, 0.15)};
      overwrites[ch].push_back(o);
      auto r = call("PUT", "/channels/" + ch + "/permissions/" + target, &owner,
                    {{"target_type", member ? "member" : "role"}, {"allow", o.allow}, {"deny", o.deny}});
      EXPECT_EQ(r.status, 200) << r.body.dump();
    };
    if (chance(0.6)) add(false, model.everyone.id);
    for (const auto& r : model.roles)
      if (chance(0.4)) add(false, r.id);
    for (const auto& m : members)
      if (m.user != &owner && chance(0.25)) add(true, m.user->id);
  }

  for (const auto& m : members) {
    const auto& who = *m.user;
    const auto server_set = model.in_server(m);
    SCOPED_TRACE("member " + who.id + (m.timed_out ? " (timed out)" : "") +
                 (model.admin(m) ? " (admin)" : ""));

    // What the server lists, and what it lets the member read and change in each channel.
    auto detail = call("GET", "/servers/" + server, &who);
    std::set<std::string> listed;
    for (const auto& c : detail.body["channels"]) listed.insert(c["id"]);
    for (const auto& ch : channels) {
      auto set = model.in_channel(m, overwrites[ch]);
      bool view = set & F::VIEW_CHANNEL;
      EXPECT_EQ(listed.count(ch) == 1, view) << "listed " << ch;
      EXPECT_EQ(call("GET", "/channels/" + ch + "/tags", &who).status, view ? 200 : 404) << "read " << ch;
      auto edit = call("PATCH", "/servers/" + server + "/channels/" + ch, &who, {{"topic", "t"}});
      // A channel the member cannot view answers 404 before his right to edit it matters; 403 is
      // for one he sees but may not change.
      EXPECT_EQ(edit.status, !view ? 404 : (set & F::MANAGE_CHANNELS) ? 200 : 403) << "edit " << ch;
      checks += 3;
    }
    auto invite = call("POST", "/servers/" + server + "/invites", &who, json::object());
    EXPECT_EQ(invite.status, (server_set & F::CREATE_INVITE) ? 201 : 403) << "invite";
    ++checks;

    // Roles: editing needs MANAGE_ROLES and the role below the member's top; granting a flag
    // needs holding it; handing out a role needs its flags too.
    for (const auto& r : model.roles) {
      bool manage = (server_set & F::MANAGE_ROLES) && r.position < model.top(m);
      auto recolor = call("PATCH", "/servers/" + server + "/roles/" + r.id, &who, {{"color", 0x336699}});
      EXPECT_EQ(recolor.status, manage ? 200 : 403) << "recolor " << r.id;
      // Flags held by neither the member nor the role. It is 0 for the owner and administrators,
      // who then skip this check.
      std::uint64_t lacking = ALL & ~server_set & ~r.flags;
      if (lacking) {
        // For 12, binary 1100, the negation plus one keeps bit 2 and clears bit 3 in common,
        // leaving 4.
        std::uint64_t extra = lacking & (~lacking + 1);  // its lowest flag
        // Sends the role's present flags plus the one extra. A 403 is due whether or not the
        // member may manage the role, so nothing needs undoing.
        auto grant =
            call("PATCH", "/servers/" + server + "/roles/" + r.id, &who, {{"permissions", r.flags | extra}});
        EXPECT_EQ(grant.status, 403) << "granting a flag not held on " << r.id;
        ++checks;
      }
      // MANAGE_ROLES_BELOW is enough to hand out a role, though not to edit it. A role with flags
      // 6 given by someone holding just 4 leaves 2 and is refused.
      bool hand_out = ((server_set & F::MANAGE_ROLES) || (server_set & F::MANAGE_ROLES_BELOW)) &&
                      r.position < model.top(m) && (r.flags & ~server_set) == 0;
      // Picks anyone but the owner, possibly the member himself.
      const auto& other = members[1 + pick(members.size() - 1)];
      auto put = call("PUT", "/servers/" + server + "/members/" + other.user->id + "/roles/" + r.id, &who);
      EXPECT_EQ(put.status, hand_out ? 200 : 403) << "hand out " << r.id << " to " << other.user->id;
      // Put things back as the model has them.
      if (put.status == 200 && !other.roles.count(r.id)) {
        // A role left behind would change what the receiver may do when his own turn comes.
        EXPECT_EQ(
            call("DELETE", "/servers/" + server + "/members/" + other.user->id + "/roles/" + r.id, &owner)
                .status,
            200);
      }
      checks += 2;
    }
    // The right is checked before the role's kind, so the answer is 400 or 403 but not a success.
    EXPECT_EQ(call("DELETE", "/servers/" + server + "/roles/" + model.everyone.id, &who).status,
              (server_set & F::MANAGE_ROLES) ? 400 : 403)
        << "the everyone role stays";
    ++checks;
  }
  return checks;
}

TEST_F(PermissionModelTest, RandomServersObeyTheModelOnEveryPath) {
  std::vector<std::uint64_t> seeds;
  if (const char* one = std::getenv("LW_PERM_SEED")) {
    // Read in base 10, the form in which the trace below prints the seed.
    seeds.push_back(std::strtoull(one, nullptr, 10));
  } else {
    for (std::uint64_t i = 0; i < 120; ++i) seeds.push_back(0x5eed0000 + i);
  }
  int checks = 0;
  for (auto seed : seeds) {
    SCOPED_TRACE("LW_PERM_SEED=" + std::to_string(seed));
    checks += run_case(seed);
    // Stops at the first failing server, so the trace points to one seed.
    if (HasFailure()) break;
  }
  std::printf("%d checks over %zu random servers\n", checks, seeds.size());
  if (!HasFailure() && seeds.size() > 1) {
    // A server without roles gives 7 members x (3 channels x 3 + 2) = 77 checks, or 9240 over 120
    // servers, so the role checks must have run too.
    EXPECT_GT(checks, 10000) << "the cases check too little to mean much";
  }
}

}  // namespace
