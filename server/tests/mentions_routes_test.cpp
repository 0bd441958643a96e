// GET /user/mentions through the routes in-process: whom a message mentions, as written by every
// path that posts one, and how entries leave with reading, deleting, editing and losing the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "support/message_fixture.h"
#include "util/ids.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;

namespace {

namespace flags = lw::protocol::perm;

// In milliseconds, the unit of the test clock.
constexpr std::int64_t k_minute = 60 * 1000;

// alice owns the server; bob and anna are plain members, anna known there as "Nana".
struct MentionsTest : test::MessageFixture {
  // Created while the fixture is constructed, after its base but before SetUp, so the account is
  // there when SetUp needs it.
  User anna = make_user("anna");

  // The base setup comes first, then the join, then the nickname: an UPDATE on a membership that
  // does not exist yet would change no row and raise no error.
  void SetUp() override {
    MessageFixture::SetUp();
    join(anna, server);
    sql("UPDATE members SET nickname = 'Nana' WHERE user_id = " + anna.id + " AND server_id = " + server);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the body is still handed back.
  json mentions(const User& who) {
    auto r = call("GET", "/user/mentions", &who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }
  // Keeps the order of the route, newest first, so tests can compare whole lists.
  std::vector<std::string> ids(const User& who) {
    std::vector<std::string> out;
    for (const auto& m : mentions(who)) out.push_back(m["message_id"]);
    return out;
  }
  std::vector<std::string> contents(const User& who) {
    std::vector<std::string> out;
    for (const auto& m : mentions(who)) out.push_back(m["content"]);
    return out;
  }
  // Looks through the route, so a message beyond the fifty newest entries would count as not
  // listed.
  bool listed(const User& who, const std::string& message) {
    auto all = ids(who);
    return std::find(all.begin(), all.end(), message) != all.end();
  }
  // If the post fails, the failure is recorded and an empty id may come back.
  std::string reply(const User& who, const std::string& content, const std::string& to) {
    auto r = post(who, {{"content", content}, {"reply_to", to}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void read(const std::string& ch, const User& who) {
    ASSERT_EQ(call("POST", "/channels/" + ch + "/read", &who).status, 200);
  }
  // Access is given back by deleting the member's override, not by writing an allow, so the
  // channel's ordinary rights apply again. Alice makes the change because she owns the server.
  void set_view(const std::string& ch, const User& who, bool allowed) {
    auto r = allowed ? call("DELETE", "/channels/" + ch + "/permissions/" + who.id, &alice)
                     : call("PUT", "/channels/" + ch + "/permissions/" + who.id, &alice,
                            {{"target_type", "member"}, {"allow", 0}, {"deny", flags::VIEW_CHANNEL}});
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
};

TEST_F(MentionsTest, WhoIsMentioned) {
  // These two name no one; they only serve as targets for the replies below.
  auto annas = send(anna, "une question");
  auto bobs = send(bob, "une autre");
  // A name matches in its exact case and ends at the first character that cannot extend it: a
  // letter, digit or underscore does, so @annabelle, @anna2 and @anna_b miss, while a comma, the
  // end of the text or an accented letter closes it, so @annaé hits. Nicknames follow the same
  // rule. Replying mentions the author of the target, and @everyone from someone without the right
  // stays plain text.
  struct Case {
    const char* name;
    const User& author;
    std::string content;
    std::string reply_to;
    bool anna, bob;
  } cases[] = {
      {"name then comma", bob, "@anna, tu viens ?", "", true, false},
      {"name at the end", bob, "fin @anna", "", true, false},
      {"name then accent", bob, "@annaé", "", true, false},
      {"longer name", bob, "@annabelle", "", false, false},
      {"name then digit", bob, "@anna2", "", false, false},
      {"name then underscore", bob, "@anna_b", "", false, false},
      {"other case", bob, "@Anna", "", false, false},
      {"nickname", bob, "merci @Nana!", "", true, false},
      {"longer nickname", bob, "@Nanas", "", false, false},
      {"nickname in other case", bob, "@nana", "", false, false},
      {"by id", bob, "<@" + anna.id + "> regarde", "", true, false},
      {"reply to anna", bob, "d'accord", annas, true, false},
      {"reply to bob", alice, "oui", bobs, false, true},
      {"two at once", alice, "@bob et @Nana", "", true, true},
      {"everyone by the owner", alice, "@everyone réunion", "", true, true},
      {"here by the owner", alice, "@here vite", "", true, true},
      {"everyone without the right", bob, "@everyone regardez", "", false, false},
      {"her own name", anna, "moi, @anna", "", false, false},
      {"her own nickname and message", anna, "@Nana encore", annas, false, false},
      {"nothing", alice, "bonjour", "", false, false},
  };
  for (const auto& tc : cases) {
    json body = {{"content", tc.content}};
    // The field is left out altogether when there is no reply, rather than sent as an empty
    // string.
    if (!tc.reply_to.empty()) body["reply_to"] = tc.reply_to;
    auto r = post(tc.author, body);
    ASSERT_EQ(r.status, 201) << tc.name << r.body.dump();
    const std::string id = r.body["id"];
    // Only the id just posted is looked up, so entries left by earlier cases do not disturb later
    // ones.
    EXPECT_EQ(listed(anna, id), tc.anna) << tc.name;
    EXPECT_EQ(listed(bob, id), tc.bob) << tc.name;
    // Authors are never mentioned by their own message, even through @everyone or a reply to
    // themselves.
    EXPECT_FALSE(listed(tc.author, id)) << tc.name;
  }
}

TEST_F(MentionsTest, EntriesCarryTheMessageAndWhereItWas) {
  auto other = make_channel("annonces");
  auto id = send(bob, "regarde @anna", other);
  auto list = mentions(anna);
  ASSERT_EQ(list.size(), 1u) << list.dump();
  // The whole object is compared, so a missing or additional key fails too. The time can be exact
  // because it comes from the test clock, which is not advanced in between.
  EXPECT_EQ(list[0], (json{{"message_id", id},
                           {"channel_id", other},
                           {"server_id", server},
                           {"channel_name", "annonces"},
                           {"server_name", "Forge"},
                           {"author_username", "bob"},
                           {"author_avatar", nullptr},
                           {"content", "regarde @anna"},
                           {"created_at", iso8601(clock.now_ms())}}));
  EXPECT_EQ(call("GET", "/user/mentions", nullptr).status, 401);
}

// Dave already has an account when the first two messages are written, but he is no member.
// Joining later must not bring them back, whether they named him or everyone.
TEST_F(MentionsTest, OnlyWhoWasAMemberWhenItWasWritten) {
  auto dave = make_user("dave");
  send(bob, "@dave n'est pas encore là");
  send(alice, "@everyone avant dave");
  // Puts the join clearly after the messages, so the two moments cannot share a timestamp.
  clock.advance_ms(1000);
  join(dave, server);
  EXPECT_EQ(contents(dave), std::vector<std::string>{});
  send(alice, "@everyone avec dave");
  send(bob, "salut @dave");
  EXPECT_EQ(contents(dave), (std::vector<std::string>{"salut @dave", "@everyone avec dave"}));
}

TEST_F(MentionsTest, NewestFirstAndAtMostFifty) {
  auto other = make_channel("autre");
  // Every third message goes to the other channel and the authors alternate, so the list has to
  // merge channels and writers into one order.
  for (int i = 0; i < 55; ++i)
    send(i % 2 ? bob : alice, "@anna " + std::to_string(i), i % 3 ? channel : other);
  auto got = contents(anna);
  ASSERT_EQ(got.size(), 50u);
  // Entry 0 is message 54 and entry 49 is 54 - 49 = 5, so messages 0 to 4 fall off the end.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], "@anna " + std::to_string(54 - i));
}

TEST_F(MentionsTest, ReadingTheChannelClearsItsEntries) {
  auto other = make_channel("autre");
  send(bob, "@anna ici");
  send(bob, "@anna là", other);
  send(alice, "@everyone ici");
  read(channel, anna);
  // Both entries of the read channel go, the direct mention and the @everyone; the other channel
  // keeps its own.
  EXPECT_EQ(contents(anna), std::vector<std::string>{"@anna là"});
  send(bob, "@anna de nouveau");
  // Reading clears what was there at that moment, and a later message is listed again.
  EXPECT_EQ(contents(anna), (std::vector<std::string>{"@anna de nouveau", "@anna là"}));
  // bob's marker is his own.
  send(alice, "@bob ici");
  read(channel, anna);
  // Anna has now read the channel twice, yet bob still sees what alice wrote to him and to
  // everyone.
  EXPECT_EQ(contents(bob), (std::vector<std::string>{"@bob ici", "@everyone ici"}));

  // Reading the server covers its channels together, so the entry in the other channel goes as
  // well.
  ASSERT_EQ(call("POST", "/servers/" + server + "/read", &anna).status, 200);
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
  send(bob, "@anna encore", other);
  EXPECT_EQ(contents(anna), std::vector<std::string>{"@anna encore"});
  ASSERT_EQ(call("POST", "/unread/mark-all", &anna).status, 200);
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
  EXPECT_EQ(contents(bob), (std::vector<std::string>{"@bob ici", "@everyone ici"}));
}

TEST_F(MentionsTest, EditingTheTextWritesTheEntriesAgain) {
  auto id = send(bob, "bonjour @anna");
  // The edits all go to the same message, so what the list shows is the result of its latest text.
  auto edit = [&](const std::string& content) {
    auto r = call("PATCH", messages_path() + "/" + id, &bob, {{"content", content}});
    ASSERT_EQ(r.status, 200) << r.body.dump();
  };
  edit("bonjour");
  EXPECT_FALSE(listed(anna, id));
  edit("bonjour @Nana");
  EXPECT_EQ(contents(anna), std::vector<std::string>{"bonjour @Nana"});
  // Saving an unchanged text must neither drop the entry nor add a second one; the row count at
  // the end would show a leftover.
  edit("bonjour @Nana");  // the same text again
  EXPECT_TRUE(listed(anna, id));
  edit("bonjour @alice");
  EXPECT_FALSE(listed(anna, id));
  EXPECT_TRUE(listed(alice, id));
  // One row remains, alice's. Anna's has really been deleted, not just hidden from her list.
  EXPECT_EQ(count("message_mentions"), 1);
}

TEST_F(MentionsTest, DeletedMessagesTakeTheirEntriesWithThem) {
  auto other = make_channel("autre");
  auto gone = send(bob, "@anna effacé");
  send(bob, "@anna purgé", other);
  post(bob, {{"content", "@anna éphémère"}, {"expires_at_seconds", 10}});
  auto kept = send(bob, "@anna gardé");
  // The table is counted directly because the route also hides entries that still have a row.
  ASSERT_EQ(count("message_mentions"), 4);

  ASSERT_EQ(call("DELETE", messages_path() + "/" + gone, &bob).status, 200);
  ASSERT_EQ(call("POST", "/channels/" + other + "/purge", &alice, json::object()).status, 200);
  // Two of the four are gone, one with its message and one with the purge of the other channel.
  EXPECT_EQ(contents(anna), (std::vector<std::string>{"@anna gardé", "@anna éphémère"}));
  // Exactly the ten seconds given above, so a message is already expired at the very instant it
  // runs out.
  clock.advance_ms(10'000);
  EXPECT_EQ(contents(anna), std::vector<std::string>{"@anna gardé"}) << "expired, not yet swept";
  app().run_frequent_tasks();
  // The list had dropped the expired entry by time alone; the sweep removes the message, and its
  // row goes along, leaving only the kept one.
  EXPECT_EQ(count("message_mentions"), 1);

  // With the channel, then with the server.
  send(bob, "@anna dans un canal supprimé", other);
  ASSERT_EQ(call("DELETE", "/servers/" + server + "/channels/" + other, &alice).status, 200);
  // The new message brought the count to two, and deleting its channel takes it back to one.
  EXPECT_EQ(count("message_mentions"), 1);
  EXPECT_EQ(ids(anna), std::vector<std::string>{kept});
  ASSERT_EQ(call("DELETE", "/servers/" + server, &alice).status, 200);
  EXPECT_EQ(count("message_mentions"), 0);
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
}

TEST_F(MentionsTest, PendingMessagesAreNotListedUntilTheirFilesCome) {
  // Announcing attachments leaves the message pending.
  auto r = post(bob, {{"content", "@anna avec un fichier"}, {"has_attachments", true}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
  // Stands in for the arrival of the files. Nothing is posted again, so the mention must have been
  // recorded with the message and merely held back from the list.
  sql("UPDATE messages SET pending_until = NULL WHERE id = " + r.body["id"].get<std::string>());
  EXPECT_EQ(contents(anna), std::vector<std::string>{"@anna avec un fichier"});
}

TEST_F(MentionsTest, OnlyChannelsTheUserMayViewNow) {
  auto other = make_channel("autre");
  send(bob, "@anna privé", other);
  send(alice, "@everyone privé", other);
  send(bob, "@anna public");
  set_view(other, anna, false);
  // Losing the view hides direct mentions and @everyone alike.
  EXPECT_EQ(contents(anna), std::vector<std::string>{"@anna public"});
  set_view(other, anna, true);
  // The entries were hidden, not deleted: they return in their old places once the view is back.
  EXPECT_EQ(contents(anna), (std::vector<std::string>{"@anna public", "@everyone privé", "@anna privé"}));

  // Read while hidden: restored, nothing comes back.
  set_view(other, anna, false);
  // Marking everything read also has to reach the channel she cannot see at the moment, or its
  // entries would come back with the view.
  ASSERT_EQ(call("POST", "/unread/mark-all", &anna).status, 200);
  set_view(other, anna, true);
  EXPECT_EQ(contents(anna), std::vector<std::string>{});

  send(bob, "@anna avant de partir");
  ASSERT_EQ(call("POST", "/servers/" + server + "/leave", &anna).status, 200);
  // The message was unread when she left, so it is the lost membership that takes it off the list.
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
}

TEST_F(MentionsTest, AScheduledMessageMentionsWhenItIsSent) {
  auto r = call("POST", "/servers/" + server + "/channels/" + channel + "/scheduled", &bob,
                {{"content", "rappel @Nana"}, {"send_at", iso8601(clock.now_ms() + k_minute)}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  // A run before the due time must neither send the message nor list its mention.
  app().run_frequent_tasks();
  EXPECT_EQ(contents(anna), std::vector<std::string>{});
  // Moves the clock to exactly send_at, which is already enough for the next run to send it.
  clock.advance_ms(k_minute);
  app().run_frequent_tasks();
  EXPECT_EQ(contents(anna), std::vector<std::string>{"rappel @Nana"});
}

TEST_F(MentionsTest, AForwardedMessageMentionsInItsNewChannel) {
  auto other = make_channel("autre");
  auto source = send(alice, "pour @bob");
  auto r = call("POST", "/messages/" + source + "/forward", &bob, {{"channel_id", other}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  // Bob is the author of this copy, and the text "pour @bob" would name himself. Only alice's
  // source message stays listed.
  EXPECT_EQ(ids(bob), std::vector<std::string>{source}) << "his own copy names no one for him";
  // The same text forwarded by anna does mention him, because the author of the copy is the one
  // who forwards, not alice.
  r = call("POST", "/messages/" + source + "/forward", &anna, {{"channel_id", other}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  auto list = mentions(bob);
  ASSERT_EQ(list.size(), 2u) << list.dump();
  // The copy is the newest entry, so it comes first, with the channel it was forwarded to.
  EXPECT_EQ(list[0]["channel_id"], other);
  EXPECT_EQ(list[0]["author_username"], "anna");
}

}  // namespace
