// The one check behind every route that names a message by id alone: whatever the reason a
// message cannot be read, the answer is the same 404.
#include <gtest/gtest.h>

#include <functional>

#include "features/shared/message_access.h"
#include "support/message_fixture.h"

using namespace lw;
using nlohmann::json;
namespace flags = lw::protocol::perm;

namespace {

// Calls api::readable_message directly, with a caller built from a fixture user, instead of going
// through a route. One test takes a readable message and compares the parts that come back with
// it. The other walks a table of cases: a lambda prepares a message and any change of state,
// returns an id, and the check is then asked for that id. The cases share one server and one
// clock, so a change made by one still holds for those after it.
struct MessageAccessTest : test::MessageFixture {
  api::Expected<api::ReadableMessage> as(const User& who, const std::string& id) {
    return api::readable_message(services(), api::Caller{uid(who), 0, false}, id);
  }
};

TEST_F(MessageAccessTest, AReadableMessageComesWithItsChannelAndTheCallersRights) {
  auto id = send(alice, "bonjour");
  auto r = as(bob, id);
  ASSERT_TRUE(r.ok()) << r.error().french_text;
  EXPECT_EQ(id_to_string(r->m.id), id);
  EXPECT_EQ(r->m.content.value_or(""), "bonjour");
  EXPECT_EQ(id_to_string(r->ch.id), channel);
  EXPECT_EQ(id_to_string(r->a.server.id), server);
  EXPECT_EQ(r->a.caller.user_id, uid(bob));
  EXPECT_TRUE(r->a.has(flags::READ_MESSAGE_HISTORY));
  EXPECT_FALSE(r->a.has(flags::MANAGE_MESSAGES)) << "the channel's set, not another's";
}

TEST_F(MessageAccessTest, MissingAndForbiddenAnswerAlike) {
  auto carol = make_user("carol");  // in no server
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the id to ask for, after any change it needs
    const User* who;
  };
  // The order matters for the last case: it takes the history right from the everyone role and
  // nothing gives it back, so a case for bob placed after it would get its 404 for that reason and
  // prove nothing of its own.
  const std::vector<Case> cases = {
      {"malformed id", [] { return std::string("abc"); }, &bob},
      {"no such message", [] { return id_to_string(next_id()); }, &bob},
      {"waiting for its files",
       [&] {
         return post(alice, {{"has_attachments", true}}).body.value("id", "");
       },
       &bob},
      {"expired",
       [&] {
         // A lifetime of 5 seconds and a clock moved by exactly 5000 ms put the read on the expiry
         // instant itself, which already counts as expired.
         auto id = post(alice, {{"content", "bref"}, {"expires_at_seconds", 5}}).body.value("id", "");
         clock.advance_ms(5000);
         return id;
       },
       &bob},
      {"not a member", [&] { return send(alice, "entre nous"); }, &carol},
      {"channel hidden",
       [&] {
         auto secret = make_channel("secret");
         auto id = send(alice, "caché", secret);
         hide(secret);
         return id;
       },
       &bob},
      {"no history right",
       [&] {
         auto id = send(alice, "ancien");
         take_from_everyone(flags::READ_MESSAGE_HISTORY);
         return id;
       },
       &bob},
  };
  for (const auto& c : cases) {
    auto id = c.make();
    auto r = as(*c.who, id);
    // This must stop the test on success, because the lines below read the error, which a
    // successful result does not hold.
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().status, 404) << c.what;
    EXPECT_EQ(r.error().french_text, "Message introuvable") << c.what;
  }
  // The owner still reads what the everyone role lost.
  auto mine = send(alice, "toujours");
  EXPECT_TRUE(as(alice, mine).ok());
}

}  // namespace
