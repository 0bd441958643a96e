// The signed-in user's own record (renaming, focus mode) and another user's public card.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/test_server.h"
#include "support/ws_client.h"

namespace lw::test {
namespace {

using nlohmann::json;

// A server with two registered users, built anew for each test by the framework. Members
// initialise in the order they are declared, so the server has to stay above the client, and the
// client above the two tokens that are fetched through it.
struct Accounts : ::testing::Test {
  explicit Accounts(TestServerOptions options = {}) : srv(std::move(options)) {}

  TestServer srv;
  HttpClient c = srv.client();
  std::string alice = register_user(c, "alice", "alice@x.fr")["access_token"];
  std::string bob = register_user(c, "bob", "bob@x.fr")["access_token"];

  // Adds the /api prefix itself, so callers pass "/users/me", whereas direct calls on c spell out
  // the full path.
  HttpResult patch(const std::string& path, const std::string& token, const json& body) {
    return c.request("PATCH", "/api" + path, body.dump(), bearer(token));
  }
  // Asks the server again, so a check made through it covers what was stored and not just what a
  // PATCH answered.
  json me(const std::string& token) { return c.get("/api/users/me", bearer(token)).json(); }
};

struct Profile : Accounts {};

// Another user's card, with the gateway on so presence is live.
struct Cards : Accounts {
  Cards() : Accounts(TestServerOptions{.with_gateway = true}) {}
};

// The steps build on each other: alice becomes Alicia, then ALICIA, and bob later takes the name
// alice that she gave up.
TEST_F(Profile, RenameTrimsAndKeepsNamesUniqueIgnoringCase) {
  auto r = patch("/users/me", alice, {{"username", "  Alicia "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["username"], "Alicia");
  EXPECT_EQ(me(alice)["username"], "Alicia");
  // Only the case of one's own name may change.
  EXPECT_EQ(patch("/users/me", alice, {{"username", "ALICIA"}}).status, 200);

  // Taken by someone else: nothing of the request is applied.
  auto taken = patch("/users/me", alice, {{"username", "BOB"}, {"status", "dnd"}});
  // "BOB" collides with bob when case is ignored. The request also carries a valid status, and the
  // two reads below show that this half was dropped together with the name.
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.json()["error"], "Ce nom d'utilisateur est déjà pris");
  EXPECT_EQ(me(alice)["username"], "ALICIA");
  EXPECT_EQ(me(alice)["status"], "online");
  EXPECT_EQ(patch("/users/me", bob, {{"username", "alicia"}}).status, 409);

  // The old name is free again, the new one is held against registrations too.
  EXPECT_EQ(patch("/users/me", bob, {{"username", "alice"}}).status, 200);
  // The address is new, so the 409 can only come from the name, which matches ALICIA apart from
  // case.
  auto reg = c.post("/api/auth/register",
                    {{"username", "Alicia"}, {"email", "x@x.fr"}, {"password", "motdepasse1"}});
  EXPECT_EQ(reg.status, 409);
  // A body without a name leaves it alone.
  EXPECT_EQ(patch("/users/me", alice, {{"status", "idle"}}).status, 200);
  EXPECT_EQ(me(alice)["username"], "ALICIA");
}

// Each name is refused with the message of the rule it breaks. Three spaces are trimmed to nothing
// and reported as empty, not as too short, while "a b" has a valid length and so reaches the rule
// about spaces.
TEST_F(Profile, RenameRefusesInvisibleControlAndBadNames) {
  struct Case {
    // Held as JSON and not as a string so that null can be one of the cases.
    json name;
    const char* error;
  } cases[] = {
      {"ad\u202Enim", "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {"bob\u200D", "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {"\u2066bob\u2069", "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {"a\nb", "Le nom d'utilisateur contient des caractères invisibles ou de contrôle"},
      {"   ", "Le nom d'utilisateur ne peut pas être vide"},
      {"a", "Le nom d'utilisateur doit contenir entre 2 et 32 caractères"},
      {"a b", "Le nom d'utilisateur ne peut contenir ni espace, ni « @ », ni « # »"},
      {nullptr, "Champ invalide : username"},
  };
  for (const auto& tc : cases) {
    auto r = patch("/users/me", alice, {{"username", tc.name}});
    EXPECT_EQ(r.status, 400) << tc.name.dump();
    EXPECT_EQ(r.json()["error"], tc.error) << tc.name.dump();
  }
  // None of the refused requests may have changed the name, so it is read once after the loop.
  EXPECT_EQ(me(alice)["username"], "alice");
}

// Runs the accepted bodies first and the refused ones after them on the same account. The accepted
// list ends on false, which the last checks rely on.
TEST_F(Profile, FocusModeTakesEnabledAndStillAcceptsFocusMode) {
  struct Case {
    json body;
    bool expected;
  } accepted[] = {
      {{{"enabled", true}}, true},
      {{{"enabled", false}}, false},
      {{{"focus_mode", true}}, true},
      {{{"focus_mode", true}, {"enabled", false}}, false},  // `enabled` wins
  };
  // From the second case on, the expected value is the opposite of the one before, so a request
  // that changed nothing would be noticed.
  for (const auto& tc : accepted) {
    auto r = patch("/user/focus-mode", alice, tc.body);
    ASSERT_EQ(r.status, 200) << tc.body.dump() << r.body;
    EXPECT_EQ(r.json()["focus_mode"], tc.expected) << tc.body.dump();
    EXPECT_EQ(me(alice)["focus_mode"], tc.expected) << tc.body.dump();
  }
  // Values are not converted: the string "true" and the numbers 0 and 1 are refused. In the last
  // case a bad `enabled` is an error even though a valid `focus_mode` stands beside it, so there
  // is no falling back to the other field.
  struct Refused {
    json body;
    const char* error;
  } refused[] = {
      {json::object(), "Champ manquant : enabled"},
      {{{"enabled", "true"}}, "Champ invalide : enabled"},
      {{{"enabled", nullptr}}, "Champ invalide : enabled"},
      {{{"focus_mode", 1}}, "Champ invalide : focus_mode"},
      {{{"focus_mode", true}, {"enabled", 0}}, "Champ invalide : enabled"},
  };
  for (const auto& tc : refused) {
    auto r = patch("/user/focus-mode", alice, tc.body);
    EXPECT_EQ(r.status, 400) << tc.body.dump();
    EXPECT_EQ(r.json()["error"], tc.error) << tc.body.dump();
  }
  // Still false from the last accepted body. One refused body held `focus_mode` true, which would
  // show here had it been applied.
  EXPECT_EQ(me(alice)["focus_mode"], false);
  EXPECT_EQ(me(bob)["focus_mode"], false);
}

TEST_F(Cards, AnotherUsersCardShowsPublicFieldsAndLivePresence) {
  auto alice_id = me(alice)["id"].get<std::string>();
  // Returns the raw result, so callers can check the status as well as the fields.
  auto card = [&](const std::string& token, const std::string& id) {
    return c.get("/api/users/" + id, bearer(token));
  };

  auto seen = card(bob, alice_id);
  ASSERT_EQ(seen.status, 200) << seen.body;
  auto j = seen.json();
  EXPECT_EQ(j["id"], alice_id);
  EXPECT_EQ(j["username"], "alice");
  for (const char* secret : {"email", "email_verified", "birthday", "focus_mode", "totp_enabled"})
    EXPECT_FALSE(j.contains(secret)) << secret;
  // Only the presence of the key is required; its value may be null.
  for (const char* field : {"discriminator", "avatar", "banner", "custom_status", "bio", "created_at",
                            "activity_type", "activity_name", "activity_detail"})
    EXPECT_TRUE(j.contains(field)) << field;
  // Not connected: offline whatever she chose.
  EXPECT_EQ(j["status"], "offline");

  WsClient ws;
  // The socket is opened with a ticket fetched under alice's token, not with the token itself. It
  // stays open until the test ends, which the status checks below need.
  auto ticket = c.post("/api/auth/ws-ticket", json::object(), bearer(alice));
  ASSERT_TRUE(ws.open(srv.port, ticket.json()["ticket"]));
  // Presence may lag behind the opened socket, so the card is polled up to 100 times, 20 ms apart,
  // about 2 s plus the requests. The check after the loop gives the verdict, whether the loop
  // ended early or ran out.
  auto connected = [&] { return card(bob, alice_id).json()["status"] == "online"; };
  for (int i = 0; i < 100 && !connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(card(bob, alice_id).json()["status"], "online");
  ASSERT_EQ(patch("/users/me", alice, {{"status", "invisible"}}).status, 200);
  // She is still connected here, so offline comes from her choice of invisible.
  EXPECT_EQ(card(bob, alice_id).json()["status"], "offline");

  // One's own card through the same address is the full record.
  EXPECT_EQ(card(alice, alice_id).json()["email"], "alice@x.fr");
  // "me" stays the signed-in user, not an id.
  EXPECT_EQ(c.get("/api/users/me", bearer(bob)).json()["username"], "bob");

  // An unknown number, a word and a negative number get the same answer: a malformed id is treated
  // as a user who does not exist.
  for (const char* bad : {"999999", "abc", "-1"}) {
    auto r = card(bob, bad);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_EQ(r.json()["error"], "Utilisateur introuvable") << bad;
  }
  // The id exists, but without a token the request is refused before any card is shown.
  EXPECT_EQ(c.get("/api/users/" + alice_id).status, 401);
}

// The same profile address is read by two users: the answer depends on whose token asks, and an
// unknown id is a 404 here too.
TEST_F(Cards, RelationshipIsSelfOrNone) {
  auto alice_id = me(alice)["id"].get<std::string>();
  auto rel = [&](const std::string& token, const std::string& id) {
    return c.get("/api/users/" + id + "/profile", bearer(token));
  };
  EXPECT_EQ(rel(bob, alice_id).json()["relationship"], "none");
  EXPECT_EQ(rel(alice, alice_id).json()["relationship"], "self");
  EXPECT_EQ(rel(bob, "424242").status, 404);
}

}  // namespace
}  // namespace lw::test
