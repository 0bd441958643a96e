// Saved messages through the routes in-process: saving what one can read (once), the list with
// everything a card shows, newest saved first, and entries dropping out when no longer readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/message_fixture.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;
namespace flags = lw::protocol::perm;

namespace {

// The fixture behind this suite supplies alice, bob, a server, a channel and a manual clock; the
// helpers here add the save and list calls. They go through the routes, so each test sees what a
// client would see.
struct SavedTest : test::MessageFixture {
  // Left at their defaults, `ch` and `server_id` name the fixture's own channel and server, so a
  // test can get one part of the place wrong and keep the rest right. The raw reply is returned
  // because callers expect different statuses: 201 for a new entry, 200 for a repeat, 404 for a
  // refusal.
  test::Reply save(const User& who, const std::string& message, const std::string& ch = "",
                   const json& server_id = nullptr) {
    return call("POST", "/saved", &who,
                {{"message_id", message},
                 {"channel_id", ch.empty() ? channel : ch},
                 {"server_id", server_id.is_null() ? json(server) : server_id}});
  }
  // Keeps the ids in the order of the reply, so comparing with a vector checks order as well as
  // content. A status other than 200 is recorded as a failure but does not stop the test.
  std::vector<std::string> listed(const User& who) {
    auto r = call("GET", "/saved", &who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    std::vector<std::string> out;
    for (const auto& e : r.body) out.push_back(e["message_id"]);
    return out;
  }
};

TEST_F(SavedTest, SavingTwiceKeepsOneEntryAndTheListShowsTheCard) {
  // Read before sending: the clock moves only when the test advances it, so this is also the
  // message's exact `created_at`.
  const auto written = clock.now_ms();
  auto id = send(alice, "à garder https://example.org");
  // The attachment is written straight to the table, with no upload. The list is then expected to
  // build the url from `stored_name` and to show `filename` as the name.
  sql("INSERT INTO attachments (id, message_id, stored_name, filename, content_type, size, expires_at, "
      "created_at) VALUES (7, " +
      id + ", '0123456789abcdef0123456789abcdef.png', 'chat.png', 'image/png', 2048, NULL, 1)");
  clock.advance_ms(5000);
  auto first = save(bob, id);
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_EQ(first.body["saved_at"], iso8601(written + 5000));
  // Without this second step a rewritten entry could go unnoticed: it would carry written + 10000
  // as `saved_at`, where the first one has written + 5000.
  clock.advance_ms(5000);
  auto again = save(bob, id);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body) << "the first entry, unchanged";
  EXPECT_EQ(count("saved_messages"), 1);

  auto list = call("GET", "/saved", &bob);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body.size(), 1u);
  // The whole object is compared, so an extra field fails the test just as a missing one does. The
  // parentheses around `json{...}` keep its commas from being read as macro arguments.
  EXPECT_EQ(list.body[0],
            (json{{"id", first.body["id"]},
                  {"message_id", id},
                  {"channel_id", channel},
                  {"server_id", server},
                  {"server_name", "Forge"},
                  {"channel_name", "général"},
                  {"author_username", "alice"},
                  {"author_avatar", nullptr},
                  {"content", "à garder https://example.org"},
                  {"attachments", json::parse(R"([{"url":"/uploads/0123456789abcdef0123456789abcdef.png",
                                  "filename":"chat.png","content_type":"image/png","size":2048}])")},
                  {"created_at", iso8601(written)},
                  {"saved_at", iso8601(written + 5000)}}));
  // Alice wrote the message but did not save it, so being its author puts nothing in her list.
  EXPECT_EQ(call("GET", "/saved", &alice).body, json::array()) << "each user's own";

  EXPECT_EQ(call("DELETE", "/saved/" + id, &bob).body, (json{{"ok", true}}));
  EXPECT_EQ(listed(bob), std::vector<std::string>{});
  // Removing an entry is not idempotent: the second call finds nothing and answers 404 with an
  // error text.
  auto twice = call("DELETE", "/saved/" + id, &bob);
  EXPECT_EQ(twice.status, 404);
  EXPECT_TRUE(twice.body["error"].is_string());
}

TEST_F(SavedTest, TheNewestSavedComesFirst) {
  auto older = send(alice, "ancien");
  auto newer = send(alice, "récent");
  // The message written last is saved first, so the two possible orders differ: by writing,
  // `newer` would lead; by saving, `older` does. The 1 ms step keeps the two `saved_at` values
  // apart, so the result does not rest on how a tie is broken.
  ASSERT_EQ(save(bob, newer).status, 201);
  clock.advance_ms(1);
  ASSERT_EQ(save(bob, older).status, 201);
  EXPECT_EQ(listed(bob), (std::vector<std::string>{older, newer})) << "by saving, not by writing";
}

TEST_F(SavedTest, SavingIsRefusedForWhatTheUserCannotReadOrForAWrongPlace) {
  auto secret = make_channel("secret");
  // Sent before the channel is hidden, so the message does exist and only bob's right to view it
  // is lacking.
  auto hidden = send(alice, "caché", secret);
  hide(secret);
  auto plain = send(alice, "visible");
  auto other = make_channel("autre");
  struct Case {
    const char* what;
    test::Reply reply;
  };
  // The requests run while this array is being filled, in the order written; the loop below only
  // looks at replies already received. Status and text are the same for each case, so a refusal
  // does not reveal whether a hidden message exists.
  const Case cases[] = {
      {"a message in a channel bob cannot view", save(bob, hidden, secret)},
      {"no such message", save(bob, id_to_string(next_id()))},
      {"another channel named", save(bob, plain, other)},
      {"another server named", save(bob, plain, "", json(id_to_string(next_id())))},
      {"no message named", call("POST", "/saved", &bob, {{"channel_id", channel}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, 404) << c.what << ": " << c.reply.body.dump();
    EXPECT_EQ(c.reply.body["error"], "Message introuvable") << c.what;
  }
  EXPECT_EQ(count("saved_messages"), 0);
}

TEST_F(SavedTest, AnEntryDropsOutWhenItsMessageCanNoLongerBeRead) {
  auto secret = make_channel("secret");
  auto in_secret = send(alice, "bientôt caché", secret);
  // Goes through `post` because it needs an expiry. Should that fail, the id is empty and the save
  // below fails its assertion.
  auto brief = post(alice, {{"content", "bref"}, {"expires_at_seconds", 60}}).body.value("id", "");
  auto deleted = send(alice, "supprimé");
  auto kept = send(alice, "reste");
  for (const auto& [id, ch] : {std::pair{in_secret, secret}, std::pair{brief, channel},
                               std::pair{deleted, channel}, std::pair{kept, channel}})
    ASSERT_EQ(save(bob, id, ch).status, 201);
  EXPECT_EQ(listed(bob).size(), 4u);

  // Three entries lose their message in three ways: a hidden channel, an expiry reached to the
  // millisecond (60 s), and a deletion. The test runs no background task in between, so the list
  // itself has to leave the expired one out.
  hide(secret);
  clock.advance_ms(60'000);
  ASSERT_EQ(call("DELETE", messages_path() + "/" + deleted, &alice).status, 200);
  EXPECT_EQ(listed(bob), std::vector<std::string>{kept});
  EXPECT_EQ(listed(alice), std::vector<std::string>{}) << "alice saved nothing";

  // Without the history right nothing of the server is listed; the entry comes back with it.
  take_from_everyone(flags::READ_MESSAGE_HISTORY);
  EXPECT_EQ(listed(bob), std::vector<std::string>{});
  // Taking nothing restores the right, so each call sets the role's rights afresh and does not add
  // to the previous one. The entry returns because it had only been filtered from the list, not
  // deleted.
  take_from_everyone(0);
  EXPECT_EQ(listed(bob), std::vector<std::string>{kept});
}

}  // namespace
