// Reactions through the routes in-process: idempotent adds and removals that publish only what
// changed (also under concurrent identical requests), emoji decoded from the path, the rights,
// and who reacted.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "support/message_fixture.h"

using namespace lw;
using nlohmann::json;
namespace flags = lw::protocol::perm;

namespace {

// The event types by which the tests count what was published and fetch the last one.
const std::string k_add(protocol::type::REACTION_ADD), k_remove(protocol::type::REACTION_REMOVE);

// Adds one message from alice to the base fixture, which is complete before this member is
// initialised. The helpers below fall back to that message when no other id is given.
struct ReactionsTest : test::MessageFixture {
  std::string id = send(alice, "vote");

  // The emoji has to be percent-encoded by the caller, since it goes into the path as it is. An
  // empty message stands for the fixture's own, and ch is passed on to messages_path.
  std::string path(const std::string& encoded_emoji, const std::string& message = "",
                   const std::string& ch = "") const {
    return messages_path(ch) + "/" + (message.empty() ? id : message) + "/reactions/" + encoded_emoji;
  }
  // Reads the reactions from the message list as the given user, because `me` depends on who asks.
  // Null means that the message was not on the page, which no expected array equals.
  json chips(const User& who) {
    auto page = call("GET", messages_path(), &who);
    EXPECT_EQ(page.status, 200) << page.body.dump();
    for (const auto& m : page.body)
      if (m["id"] == id) return m["reactions"];
    return nullptr;
  }
  // Here the message and the emoji travel in the query string, not in the path; the emoji has to
  // be encoded all the same.
  test::Reply who_reacted(const User& who, const std::string& encoded_emoji,
                          const std::string& message = "") {
    return call(
        "GET", "/reactions?message_id=" + (message.empty() ? id : message) + "&emoji=" + encoded_emoji, &who);
  }
};

const char* const k_thumbs = "%F0%9F%91%8D";  // 👍

// All the threads send the same add for bob. Each must get 204, yet only one may leave a row and
// an event.
TEST_F(ReactionsTest, TwentyConcurrentIdenticalAddsMakeOneRowAndOneEvent) {
  constexpr int k_threads = 20;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; ++i)
    threads.emplace_back([&] {
      // The threads only count successes in an atomic; the checks wait until they are joined.
      if (call("PUT", path(k_thumbs), &bob).status == 204) ++accepted;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), k_threads) << "a repeated add is no error";
  EXPECT_EQ(count("reactions"), 1);
  EXPECT_EQ(events_of(k_add), 1);
  auto added = hub.last(k_add);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(added->data, (json{{"channel_id", channel},
                               {"message_id", id},
                               {"emoji", "👍"},
                               {"user_id", bob.id},
                               {"server_id", server}}));
  // A count of 1 with `me` true shows that the repeats did not inflate the total a reader sees.
  EXPECT_EQ(chips(bob), json::parse(R"([{"emoji":"👍","count":1,"me":true}])"));
}

// The steps run in order on one message, and the expected events and rows are running totals: a
// step that repeats the numbers of the one before must have changed nothing.
TEST_F(ReactionsTest, AddAndRemovePublishOnlyWhatChanged) {
  struct Step {
    const char* method;
    const User* who;
    int adds, removes;  // events published so far
    int rows;
  };
  const Step steps[] = {
      {"DELETE", &bob, 0, 0, 0},    // nothing to remove
      {"PUT", &bob, 1, 0, 1},       //
      {"PUT", &bob, 1, 0, 1},       // already there
      {"PUT", &alice, 2, 0, 2},     // another user joins
      {"DELETE", &bob, 2, 1, 1},    //
      {"DELETE", &bob, 2, 1, 1},    // already gone
      {"DELETE", &alice, 2, 2, 0},  //
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& st = steps[i];
    auto r = call(st.method, path(k_thumbs), st.who);
    // A step without effect also answers 204, so only the counters below tell it from a real
    // change.
    EXPECT_EQ(r.status, 204) << "step " << i << ": " << r.body.dump();
    EXPECT_EQ(events_of(k_add), st.adds) << "step " << i;
    EXPECT_EQ(events_of(k_remove), st.removes) << "step " << i;
    EXPECT_EQ(count("reactions"), st.rows) << "step " << i;
  }
  // The last removal is alice's, which also took away the last row; its event still names the user
  // and the emoji.
  auto removed = hub.last(k_remove);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->data["user_id"], alice.id);
  EXPECT_EQ(removed->data["emoji"], "👍");
}

// %3A is a colon and %2F a slash, so the segment stands for ":a/b:". Decoding the path before
// splitting it would cut the emoji in two at that slash.
TEST_F(ReactionsTest, EachPathSegmentIsDecodedOnceSoSlashAndColonStayInTheEmoji) {
  ASSERT_EQ(call("PUT", path("%3Aa%2Fb%3A"), &bob).status, 204);
  EXPECT_EQ(hub.last(k_add)->data["emoji"], ":a/b:");
  ASSERT_EQ(call("PUT", path("%3Aforge%3A"), &bob).status, 204);
  // The emojis come in the order in which they were first added, and `me` is false because alice
  // reads what bob added.
  EXPECT_EQ(chips(alice), json::parse(R"([{"emoji":":a/b:","count":1,"me":false},
                                          {"emoji":":forge:","count":1,"me":false}])"));
  // The same encoded text in the query string has to lead to the same emoji as in the path.
  auto who = who_reacted(alice, "%3Aa%2Fb%3A");
  ASSERT_EQ(who.status, 200) << who.body.dump();
  ASSERT_EQ(who.body["users"].size(), 1u);
  EXPECT_EQ(who.body["users"][0]["user_id"], bob.id);
  ASSERT_EQ(call("DELETE", path("%3Aa%2Fb%3A"), &bob).status, 204);
  EXPECT_EQ(hub.last(k_remove)->data["emoji"], ":a/b:");
  EXPECT_EQ(chips(alice), json::parse(R"([{"emoji":":forge:","count":1,"me":false}])"));
}

// The order matters: bob is refused while the message has no reaction, and may join once alice has
// put the same emoji there.
TEST_F(ReactionsTest, ANewEmojiNeedsTheRightAndJoiningOneNeedsOnlyToRead) {
  take_from_everyone(flags::ADD_REACTIONS);
  auto refused = call("PUT", path(k_thumbs), &bob);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["error"], "Permissions insuffisantes");
  EXPECT_EQ(count("reactions"), 0);
  EXPECT_EQ(events_of(k_add), 0);

  ASSERT_EQ(call("PUT", path(k_thumbs), &alice).status, 204) << "the owner holds every right";
  EXPECT_EQ(call("PUT", path(k_thumbs), &bob).status, 204) << "joining an existing emoji";
  EXPECT_EQ(count("reactions"), 2);
  // The bytes F0 9F 8E 89 are 🎉, which nobody has put on this message, so the right is needed
  // again.
  EXPECT_EQ(call("PUT", path("%F0%9F%8E%89"), &bob).status, 403) << "another new one";
  // Removing one's own reaction needs no right.
  EXPECT_EQ(call("DELETE", path(k_thumbs), &bob).status, 204);
  // Of the two rows, alice's is left.
  EXPECT_EQ(count("reactions"), 1);
}

// Sets up a second channel, a hidden one and a server owned by bob, then asks for messages through
// paths that do not fit them.
TEST_F(ReactionsTest, WhatCannotBeReadIsNotFoundAndABadEmojiIsRefused) {
  auto other = make_channel("autre");
  auto secret = make_channel("secret");
  auto hidden = send(alice, "caché", secret);
  hide(secret);
  auto elsewhere = create_server(bob, "Ailleurs");
  // Bob posts this himself on his own server, so he can read it there; the 404 below comes from
  // naming it under the wrong server.
  auto foreign_post =
      call("POST", "/servers/" + elsewhere + "/channels/" + first_channel(bob, elsewhere) + "/messages", &bob,
           {{"content", "ailleurs"}});
  ASSERT_EQ(foreign_post.status, 201) << foreign_post.body.dump();
  std::string foreign = foreign_post.body["id"];
  std::string long_emoji(65, 'a');
  struct Case {
    const char* what;
    std::string path;
    int status;
  };
  // An escape cut short, "%9", makes the path unreadable and gives 404. "%FF" is a proper escape
  // whose byte is not valid UTF-8, so it fails later, as a bad emoji, with 400. The 65 bytes are
  // one over the longest emoji taken, as the 64-byte add after the loop shows.
  const std::vector<Case> cases = {
      {"a hidden channel's message", path(k_thumbs, hidden, secret), 404},
      {"the message under another channel", path(k_thumbs, id, other), 404},
      {"another server's message under this server", path(k_thumbs, foreign), 404},
      {"no such message", path(k_thumbs, id_to_string(next_id())), 404},
      {"a malformed escape", path("%F0%9F%9"), 404},
      {"a control character", path("a%01"), 400},
      {"not UTF-8", path("%FF"), 400},
      {"65 bytes", path(long_emoji), 400},
  };
  for (const auto& c : cases)
    for (const char* method : {"PUT", "DELETE"}) {
      auto r = call(method, c.path, &bob);
      EXPECT_EQ(r.status, c.status) << method << " " << c.what << ": " << r.body.dump();
      EXPECT_TRUE(r.body["error"].is_string()) << method << " " << c.what;
    }
  EXPECT_EQ(call("PUT", path(std::string(64, 'a')), &bob).status, 204) << "64 bytes";
  // The one row and the one event belong to the 64-byte emoji, so none of the refused requests
  // left a trace.
  EXPECT_EQ(count("reactions"), 1);
  EXPECT_EQ(events_of(k_add), 1);

  // Without the history right, the message is as good as missing.
  take_from_everyone(flags::READ_MESSAGE_HISTORY);
  EXPECT_EQ(call("PUT", path(k_thumbs), &bob).status, 404);
  EXPECT_EQ(who_reacted(bob, k_thumbs).status, 404);
}

// Carol is created last but reacts first, so the expected order cannot come from the order of the
// accounts. The clock moves 10 ms between the three so that no two share a time.
TEST_F(ReactionsTest, WhoReactedListsUsersInReactionOrder) {
  auto carol = make_user("carol");
  join(carol, server);
  ASSERT_EQ(call("PUT", path(k_thumbs), &carol).status, 204);
  clock.advance_ms(10);
  ASSERT_EQ(call("PUT", path(k_thumbs), &alice).status, 204);
  clock.advance_ms(10);
  ASSERT_EQ(call("PUT", path(k_thumbs), &bob).status, 204);
  // A second emoji from bob, which must not make him appear twice in the list for the first.
  ASSERT_EQ(call("PUT", path("%F0%9F%8E%89"), &bob).status, 204);

  auto r = who_reacted(bob, k_thumbs);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  std::vector<std::string> names;
  for (const auto& u : r.body["users"]) {
    names.push_back(u["username"]);
    // The key has to be there even for a user without an avatar, with null as its value.
    EXPECT_TRUE(u.contains("avatar") && u["avatar"].is_null());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"carol", "alice", "bob"}));
  EXPECT_EQ(r.body["users"][1]["user_id"], alice.id);
  EXPECT_EQ(who_reacted(bob, "%F0%9F%98%82").body, (json{{"users", json::array()}})) << "nobody with 😂";

  auto outsider = make_user("dave");
  EXPECT_EQ(who_reacted(outsider, k_thumbs).status, 404);
  // A missing message counts as one that cannot be found, 404, while a missing emoji is a bad
  // request, 400.
  EXPECT_EQ(call("GET", "/reactions?emoji=" + std::string(k_thumbs), &bob).status, 404) << "no message";
  EXPECT_EQ(call("GET", "/reactions?message_id=" + id, &bob).status, 400) << "no emoji";
}

}  // namespace
