// The activity feed through the routes in-process: what is recorded as messages, reactions, joins
// and pins happen, who sees each entry, and paging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/activity/record.h"
#include "protocol/protocol.h"
#include "support/message_fixture.h"
#include "util/ids.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;

namespace {

// Turns the feed into short lines, so that a test can compare content, order and absence in one
// vector. A missing entry and an unexpected one both fail the same comparison.
struct ActivityTest : test::MessageFixture {
  json feed(const User& who, const std::string& query = "") {
    auto r = call("GET", "/activity-feed" + query, &who);
    // A failed expectation does not stop the test, so the response body is printed to explain the
    // errors that follow from it.
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }
  // "type by actor: content" for each item, in the order given.
  std::vector<std::string> lines(const User& who, const std::string& query = "") {
    std::vector<std::string> out;
    for (const auto& item : feed(who, query)) {
      std::string line =
          item["type"].get<std::string>() + " by " + item["actor"]["username"].get<std::string>();
      // Content is null for entries without a message, such as joins, which then end at the
      // actor's name.
      if (item["content"].is_string()) line += ": " + item["content"].get<std::string>();
      out.push_back(line);
    }
    return out;
  }
  std::string reply(const User& who, const std::string& content, const std::string& to) {
    auto r = post(who, {{"content", content}, {"reply_to", to}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    // Falls back to an empty id when the answer has none, so the failure shows as the expectation
    // above and not as an exception.
    return r.body.value("id", "");
  }
  // Joins a moment later than everything before, which is then not theirs to see.
  User newcomer(const std::string& name) {
    auto u = make_user(name);
    // The step comes before the join, so earlier entries are strictly older than it.
    clock.advance_ms(1000);
    join(u, server);
    return u;
  }
  void react(const User& who, const std::string& message, const std::string& emoji) {
    // Calls the recording function in a write of its own rather than through a route. The test can
    // thus record the same reaction twice with no removal in between. ASSERT_TRUE requires this
    // helper to return void.
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      api::activity::record_reaction(c, *parse_id(message), uid(who), emoji, clock.now_ms());
      return true;
    }));
  }
};

// Covers each way a message can concern its reader, mixed with near misses that must leave no
// entry, then the full JSON form of one item.
TEST_F(ActivityTest, RepliesMentionsAndReactionsOfOthersReachTheAuthor) {
  auto question = send(alice, "une question");
  reply(bob, "une réponse", question);
  send(bob, "salut @alice !");
  // None of the three forms counts: a longer name, an "@" after the name, and a different case.
  send(bob, "@alicette n'est pas alice, ni alice@ ni @Alice");
  send(bob, "par son id <@" + alice.id + ">");
  // Both a reply to alice and a mention of her, but expected once below, as a mention.
  reply(bob, "@alice et une réponse à la fois", question);
  // Her own reply and her own mention of herself must stay out of her feed.
  reply(alice, "elle se répond à elle-même @alice", question);
  react(bob, question, "👍");
  react(bob, question, "👍");  // again, after a removal: told once
  // A different emoji on the same message is a separate entry, which makes two reaction lines in
  // all.
  react(bob, question, "🎉");
  react(alice, question, "🔥");  // her own

  // Newest first. A reaction carries the text of the message reacted to, while replies and
  // mentions carry their own text.
  EXPECT_EQ(lines(alice), (std::vector<std::string>{
                              "reaction by bob: une question",
                              "reaction by bob: une question",
                              "mention by bob: @alice et une réponse à la fois",
                              "mention by bob: par son id <@" + alice.id + ">",
                              "mention by bob: salut @alice !",
                              "reply by bob: une réponse",
                              "server_join by bob",
                          }));
  EXPECT_EQ(lines(bob), std::vector<std::string>{}) << "nothing of what bob did is shown to him";

  auto items = feed(alice);
  EXPECT_EQ(items[0]["emoji"], "🎉");
  // The oldest item is bob's join, so the one before it is his first reply, "une réponse".
  const auto& r = items[items.size() - 2];
  EXPECT_EQ(r["actor"], (json{{"username", "bob"}, {"avatar", nullptr}}));
  // The same person is given under both names, and the channel's name likewise appears both nested
  // and flat.
  EXPECT_EQ(r["user"], r["actor"]);
  EXPECT_EQ(r["server"], (json{{"name", "Forge"}}));
  EXPECT_EQ(r["channel"], (json{{"name", r["channel_name"]}}));
  EXPECT_TRUE(r["channel_name"].is_string());
  EXPECT_EQ(r["channel_id"], channel);
  EXPECT_EQ(r["server_id"], server);
  // This test does not advance the clock, so the time of the entry is still the current one.
  EXPECT_EQ(r["timestamp"], iso8601(clock.now_ms()));
  EXPECT_TRUE(parse_id(r["id"].get<std::string>()));
  EXPECT_TRUE(parse_id(r["message_id"].get<std::string>()));
}

// The same mention is sent by bob, who lacks the right, and by alice, who has it; only hers may
// produce an entry.
TEST_F(ActivityTest, EveryoneReachesTheMembersWhenItsAuthorHoldsTheRight) {
  send(bob, "@everyone sans le droit");
  send(alice, "@everyone réunion");
  auto carol = newcomer("carol");
  // Bob sees alice's message and the later join, but not his own attempt.
  EXPECT_EQ(lines(bob),
            (std::vector<std::string>{"server_join by carol", "mention by alice: @everyone réunion"}));
  // No mention line here: bob's @everyone did not reach alice, and her own is not shown to her.
  EXPECT_EQ(lines(alice), (std::vector<std::string>{"server_join by carol", "server_join by bob"}));
  // What happened before carol joined is not hers to see.
  EXPECT_EQ(lines(carol), std::vector<std::string>{});
}

TEST_F(ActivityTest, PinsAndJoinsReachTheMembersWhoSeeThem) {
  auto id = send(bob, "à épingler");
  auto carol = newcomer("carol");
  ASSERT_EQ(call("PUT", messages_path() + "/" + id + "/pin", &alice).status, 200);
  // Pinning again succeeds but must not be recorded again; the count of two items below would
  // otherwise be three.
  ASSERT_EQ(call("PUT", messages_path() + "/" + id + "/pin", &alice).status, 200);  // already pinned

  auto items = feed(bob);
  ASSERT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(items[0]["type"], "message_pin");
  EXPECT_EQ(items[0]["actor"]["username"], "alice");
  EXPECT_EQ(items[0]["content"], "à épingler");
  EXPECT_EQ(items[0]["server"], (json{{"name", "Forge"}}));
  EXPECT_TRUE(items[0]["channel"]["name"].is_string());
  EXPECT_EQ(items[1]["type"], "server_join");
  EXPECT_EQ(items[1]["actor"]["username"], "carol");
  // A join belongs to the server and not to a channel or message, so these fields are present but
  // null.
  EXPECT_EQ(items[1]["channel"], nullptr);
  EXPECT_EQ(items[1]["channel_name"], nullptr);
  EXPECT_EQ(items[1]["content"], nullptr);
  // The message is older than carol's arrival, but the pin came after it, and the time of the pin
  // is what counts. Her own join is left out.
  EXPECT_EQ(lines(carol), std::vector<std::string>{"message_pin by alice: à épingler"});
  // Alice made the pin herself, so she gets only the joins.
  EXPECT_EQ(lines(alice), (std::vector<std::string>{"server_join by carol", "server_join by bob"}));

  // An outsider sees nothing of the server.
  auto dave = make_user("dave");
  EXPECT_EQ(lines(dave), std::vector<std::string>{});
}

// Entries are first shown to be visible, then taken away one cause at a time: the hidden channel,
// the deleted message, the lost membership.
TEST_F(ActivityTest, EntriesLeaveWithTheRightToViewTheirChannelAndWithTheirMessage) {
  auto hidden = make_channel("privé");
  send(alice, "@bob ici", hidden);
  auto gone = send(alice, "@bob bientôt effacé");
  send(alice, "@bob là");
  EXPECT_EQ(lines(bob),
            (std::vector<std::string>{"mention by alice: @bob là", "mention by alice: @bob bientôt effacé",
                                      "mention by alice: @bob ici"}));

  hide(hidden);
  ASSERT_EQ(call("DELETE", messages_path() + "/" + gone, &alice).status, 200);
  // Two of the three entries go, one for each step above; the third shows that the rest of the
  // feed is untouched.
  EXPECT_EQ(lines(bob), std::vector<std::string>{"mention by alice: @bob là"});

  // Kicked: nothing of the server is left, even what was addressed to him.
  ASSERT_EQ(call("POST", "/servers/" + server + "/members/" + bob.id + "/kick", &alice).status, 200);
  EXPECT_EQ(lines(bob), std::vector<std::string>{});
}

// The 55 mentions are numbered from 0, so the text of an item tells its place: at offset n comes
// "@bob " followed by 54 - n.
TEST_F(ActivityTest, PagesAreNewestFirstAndDoNotOverlap) {
  std::vector<std::string> sent;
  for (int i = 0; i < 55; ++i) sent.push_back("@bob " + std::to_string(i));
  for (const auto& text : sent) send(alice, text);
  auto contents = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& item : feed(bob, query)) out.push_back(item["content"]);
    return out;
  };
  auto first = contents("");
  // Without parameters a page holds 20 items, here 54 down to 35.
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first.front(), "@bob 54");
  EXPECT_EQ(first.back(), "@bob 35");
  auto second = contents("?offset=20&limit=20");
  ASSERT_EQ(second.size(), 20u);
  // Follows 35 directly, so nothing is repeated or skipped between the pages.
  EXPECT_EQ(second.front(), "@bob 34");
  auto last = contents("?offset=40&limit=20");
  // Only 15 remain after 40, which gives a short last page, from 14 to 0.
  ASSERT_EQ(last.size(), 15u);
  EXPECT_EQ(last.back(), "@bob 0");
  // An offset equal to the total is valid and gives an empty page, not an error.
  EXPECT_EQ(contents("?offset=55").size(), 0u);
  EXPECT_EQ(contents("?limit=50").size(), 50u);
  // A limit above the maximum is lowered to it, unlike the values below, which are refused.
  EXPECT_EQ(contents("?limit=500").size(), 50u) << "at most 50 a page";

  // Zero, negative, non-numeric and empty values, and a number with trailing text, must each give
  // 400 with an error message rather than fall back to the default.
  for (const char* bad : {"?limit=0", "?limit=-1", "?limit=abc", "?offset=-1", "?offset=2x", "?limit="}) {
    auto r = call("GET", std::string("/activity-feed") + bad, &alice);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.body["error"].is_string()) << bad;
  }
  // No user is passed, so the request is unauthenticated.
  EXPECT_EQ(call("GET", "/activity-feed", nullptr).status, 401);
}

}  // namespace
