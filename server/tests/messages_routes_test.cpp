// Channel messages through the routes in-process: the one record, history pages and their edges,
// the write rules, slow mode under concurrent sends, unread counts and mentions, and the sweeper.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "features/messages/store.h"
#include "features/messages/sweeper.h"
#include "protocol/protocol.h"
#include "store/communities.h"
#include "store/database.h"
#include "support/harness.h"
#include "util/ids.h"

using namespace lw;
using nlohmann::json;
namespace flags = lw::protocol::perm;

namespace {

// Exercises channel messages from the request to the stored row and the published event, on one
// server with an owner and a plain member. Requests go through the harness's call, the hub records
// what is published, and the clock moves when a test advances it, so times can be compared
// exactly. Where a route cannot produce the state a test needs, such as chosen reaction times or a
// long history, rows are written straight into the database, and these writes bypass the routes'
// rules and events. State lasts for the length of one test, so the order of steps within a test
// counts.
struct MessagesTest : ::testing::Test, test::Harness {
  User alice = make_user("alice");  // owner
  User bob = make_user("bob");      // a member with the everyone role
  // Members are initialised in the order they are declared, after the Harness base: alice must
  // exist before she can create the server, and the server before its first channel can be looked
  // up. Moving these lines would use strings not yet built.
  std::string server = create_server(alice);
  std::string channel = first_channel(alice, server);

  void SetUp() override { join(bob, server); }

  std::string messages_path(const std::string& ch) const {
    return "/servers/" + server + "/channels/" + ch + "/messages";
  }
  std::string path(const std::string& query = "") const { return messages_path(channel) + query; }

  // An empty `ch` stands for the fixture's own channel, here and in the helpers below.
  test::Reply post(const User& who, const json& body, const std::string& ch = "") {
    return call("POST", messages_path(ch.empty() ? channel : ch), &who, body);
  }
  std::string send(const User& who, const std::string& content, const std::string& ch = "") {
    auto r = post(who, {{"content", content}}, ch);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. After
    // a refused post the test therefore runs on, and a reply without an id gives an empty string.
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }
  std::string make_channel(const std::string& name, const std::string& type = "text") {
    auto r = call("POST", "/servers/" + server + "/channels", &alice, {{"name", name}, {"type", type}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }

  std::string everyone_role() {
    auto r = db->read([&](store::Conn& c) {
      auto s = c.prepare("SELECT id FROM roles WHERE server_id = ?1 AND is_everyone = 1");
      s.bind(1, sid());
      s.step();
      return id_to_string(s.int64(0));
    });
    return *r;
  }
  std::int64_t sid() const { return *parse_id(server); }
  static std::int64_t uid(const User& u) { return *parse_id(u.id); }

  void sql(const std::string& text) {
    // A fatal failure here returns from this helper alone; the calling test carries on with the
    // change not made.
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      c.exec(text.c_str());
      return true;
    }));
  }
  // A role of its own holding `permissions`, given to `who`.
  void grant(const User& who, std::uint64_t permissions) {
    // A new role is made at each call, so a second grant leaves the first role in place instead of
    // replacing its permissions. The requests are alice's, and they publish whatever those routes
    // publish, which matters to a test that counts events.
    auto made = call("POST", "/servers/" + server + "/roles", &alice, {{"name", "r"}});
    ASSERT_EQ(made.status, 201) << made.body.dump();
    std::string role = made.body["id"];
    ASSERT_EQ(
        call("PATCH", "/servers/" + server + "/roles/" + role, &alice, {{"permissions", permissions}}).status,
        200);
    ASSERT_EQ(call("PUT", "/servers/" + server + "/members/" + who.id + "/roles/" + role, &alice).status,
              200);
  }
  // `n` messages by alice written straight into the channel, oldest first; their ids.
  std::vector<std::string> seed(int n, const std::string& ch = "") {
    std::vector<std::string> ids;
    auto channel_id = *parse_id(ch.empty() ? channel : ch);
    // The rows are inserted in a single write and without the route, so no event is published and
    // neither slow mode nor the sender's rights are looked at.
    EXPECT_TRUE(db->write([&](store::Conn& c) {
      for (int i = 0; i < n; ++i) {
        store::MessageRow m;
        m.id = next_id();
        m.channel_id = channel_id;
        m.server_id = sid();
        m.author_id = uid(alice);
        // The texts run m0, m1, m2 and so on. The write-rules test searches refusals for "m0" to
        // see whether a foreign message leaked, so changing this pattern would leave that search
        // finding nothing.
        m.content = "m" + std::to_string(i);
        // The clock does not move during the loop, so the whole batch carries the same created_at.
        // The order expected of history pages therefore has to come from the ids.
        m.created_at = clock.now_ms();
        store::insert_message(c, m);
        ids.push_back(id_to_string(m.id));
      }
      return true;
    }));
    return ids;
  }
  static std::vector<std::string> ids_of(const json& page) {
    std::vector<std::string> out;
    for (const auto& m : page) out.push_back(m["id"]);
    return out;
  }
};

TEST_F(MessagesTest, TheRecordCarriesEveryFieldWithArraysAndOneTimeFormat) {
  auto r = post(alice, {{"content", "  bonjour  "}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  const json& m = r.body;
  // contains is also true for a key whose value is null, so this asks that a field be present even
  // when it has nothing to say. Clients can then read the same keys on any ordinary message.
  for (const char* key : {"id",
                          "channel_id",
                          "server_id",
                          "author_id",
                          "author_username",
                          "author_avatar",
                          "author_verified",
                          "author_is_bot",
                          "content",
                          "created_at",
                          "edited_at",
                          "expires_at",
                          "pinned",
                          "reply_to",
                          "reply_to_username",
                          "reply_to_content",
                          "forward_from_id",
                          "forward_from_username",
                          "attachments",
                          "reactions",
                          "poll_id",
                          "mention_everyone"})
    EXPECT_TRUE(m.contains(key)) << key;
  EXPECT_FALSE(m.contains("type")) << "only system messages carry a type";
  EXPECT_EQ(m["content"], "bonjour") << "stored trimmed";
  EXPECT_EQ(m["channel_id"], channel);
  EXPECT_EQ(m["server_id"], server);
  EXPECT_EQ(m["author_id"], alice.id);
  EXPECT_EQ(m["author_username"], "alice");
  EXPECT_TRUE(m["attachments"].is_array() && m["attachments"].empty());
  EXPECT_TRUE(m["reactions"].is_array() && m["reactions"].empty());
  EXPECT_EQ(m["created_at"], "2027-01-15T08:00:00.000Z");
  EXPECT_TRUE(m["edited_at"].is_null() && m["reply_to"].is_null() && m["poll_id"].is_null());

  // History gives exactly the same record.
  auto page = call("GET", path(), &bob);
  ASSERT_EQ(page.status, 200);
  ASSERT_EQ(page.body.size(), 1u);
  // The whole record is compared, although alice received one and bob asked for the other. A field
  // added to one path and not the other fails here.
  EXPECT_EQ(page.body[0], m);

  // Edits and lifetimes keep the format, milliseconds included.
  clock.advance_ms(1234);
  auto edited = call("PATCH", path("/" + std::string(m["id"])), &alice, {{"content", "salut"}});
  ASSERT_EQ(edited.status, 200) << edited.body.dump();
  auto short_lived = post(alice, {{"content", "bref"}, {"expires_at_seconds", 60}});
  // The clock was moved by 1.234 s from 08:00:00.000, and 60 s of life are added to that:
  // 08:01:01.234. The milliseconds must survive the addition.
  EXPECT_EQ(short_lived.body["expires_at"], "2027-01-15T08:01:01.234Z");
  // Pages run from oldest to newest, so index 0 is the edited message and the short-lived one
  // comes after it.
  auto again = call("GET", path(), &bob).body[0];
  EXPECT_EQ(again["edited_at"], "2027-01-15T08:00:01.234Z");
  EXPECT_EQ(again["content"], "salut");
  std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(again["created_at"].get<std::string>(), shape));
}

TEST_F(MessagesTest, ReactionsAreAggregatedPerEmojiInFirstUseOrderWithMePerViewer) {
  auto id = send(bob, "vote");
  auto mid = *parse_id(id);
  // The rows are written by hand to give the reactions distinct times. 🎉 is first used at 10, 👍 at
  // 20 and again at 30, :forge: at 40, so the groups come in that order with counts 1, 2 and 1.
  ASSERT_TRUE(db->write([&](store::Conn& c) {
    // 🎉 first used before 👍 although 👍 sorts first by text.
    for (auto [emoji, user, at] : {std::tuple{"🎉", uid(alice), 10}, std::tuple{"👍", uid(bob), 20},
                                   std::tuple{"👍", uid(alice), 30}, std::tuple{":forge:", uid(bob), 40}}) {
      auto s =
          c.prepare("INSERT INTO reactions (message_id, emoji, user_id, created_at) VALUES (?1, ?2, ?3, ?4)");
      s.bind(1, mid).bind(2, emoji).bind(3, user).bind(4, at);
      s.run();
    }
    return true;
  }));
  // The two reads differ in "me" alone: bob used 👍 and :forge:, alice used 🎉 and 👍. The flag has
  // to be worked out for the reader, while order and counts are shared.
  auto as_bob = call("GET", path(), &bob).body[0]["reactions"];
  EXPECT_EQ(as_bob, json::parse(R"([{"emoji":"🎉","count":1,"me":false},{"emoji":"👍","count":2,"me":true},
                                     {"emoji":":forge:","count":1,"me":true}])"));
  auto as_alice = call("GET", path(), &alice).body[0]["reactions"];
  EXPECT_EQ(as_alice, json::parse(R"([{"emoji":"🎉","count":1,"me":true},{"emoji":"👍","count":2,"me":true},
                                       {"emoji":":forge:","count":1,"me":false}])"));
}

TEST_F(MessagesTest, TheAnsweredMessageIsJoinedAtReadTimeAndGoneWhenDeleted) {
  auto original = send(alice, "question ?");
  auto reply = post(bob, {{"content", "réponse"}, {"reply_to", original}});
  ASSERT_EQ(reply.status, 201) << reply.body.dump();
  EXPECT_EQ(reply.body["reply_to"], original);
  EXPECT_EQ(reply.body["reply_to_username"], "alice");
  EXPECT_EQ(reply.body["reply_to_content"], "question ?");

  // An edit of the original shows in the answer: nothing is copied at write time.
  ASSERT_EQ(call("PATCH", path("/" + original), &alice, {{"content", "question modifiée"}}).status, 200);
  // The answer is at index 1 because the original, being older, is still on the page at index 0;
  // after the deletion below it moves to index 0.
  EXPECT_EQ(call("GET", path(), &bob).body[1]["reply_to_content"], "question modifiée");

  ASSERT_EQ(call("DELETE", path("/" + original), &alice).status, 200);
  auto page = call("GET", path(), &bob).body;
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["reply_to"], original) << "the link stays";
  EXPECT_TRUE(page[0]["reply_to_username"].is_null());
  EXPECT_TRUE(page[0]["reply_to_content"].is_null());
}

TEST_F(MessagesTest, AttachmentsAndSystemMessagesAreShownAsStored) {
  auto id = send(alice, "fichier");
  // The expected url is "/uploads/" followed by stored_name, while the name shown to users is
  // filename. The id 7 is a number in the table and the string "7" in the record.
  sql("INSERT INTO attachments (id, message_id, stored_name, filename, content_type, size, expires_at, "
      "created_at) "
      "VALUES (7, " +
      id + ", '0123456789abcdef0123456789abcdef.png', 'chat.png', 'image/png', 2048, NULL, 1)");
  // The created_at of 2 is far earlier than that of the message above, yet the row is expected
  // second, because its id is the later one.
  sql("INSERT INTO messages (id, channel_id, server_id, author_id, content, created_at, type) VALUES (" +
      std::to_string(next_id()) + ", " + channel + ", " + server + ", " + alice.id +
      ", 'bienvenue', 2, 'system')");
  auto page = call("GET", path(), &bob).body;
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["attachments"],
            json::parse(R"([{"id":"7","url":"/uploads/0123456789abcdef0123456789abcdef.png",
      "filename":"chat.png","content_type":"image/png","size":2048,"expires_at":null}])"));
  EXPECT_EQ(page[1]["type"], "system");
}

TEST_F(MessagesTest, HistoryPagesAscendAndEndWhereTheyShould) {
  EXPECT_EQ(call("GET", path(), &bob).body, json::array()) << "an empty channel";

  // Fifty is the page size when no limit is given, so this is the edge where a full page has
  // nothing before it.
  auto ids = seed(50);
  auto latest = call("GET", path(), &bob);
  ASSERT_EQ(latest.status, 200);
  EXPECT_EQ(ids_of(latest.body), ids) << "exactly one page";
  auto before_first = call("GET", path("?before=" + ids.front()), &bob);
  EXPECT_EQ(before_first.status, 200);
  EXPECT_EQ(before_first.body, json::array()) << "nothing older than the first message";

  auto more = seed(70);
  ids.insert(ids.end(), more.begin(), more.end());  // 120 in all
  auto page = call("GET", path(), &bob).body;
  EXPECT_EQ(ids_of(page), std::vector<std::string>(ids.end() - 50, ids.end()));
  // `before` leaves out the message it names: with ids[70] and a limit of 50 the page is indexes
  // 20 to 69, still in ascending order. Asking again before ids[20] gives the remaining 20, with
  // no gap and no repeat.
  auto older = call("GET", path("?before=" + ids[70] + "&limit=50"), &bob).body;
  EXPECT_EQ(ids_of(older), std::vector<std::string>(ids.begin() + 20, ids.begin() + 70));
  auto oldest = call("GET", path("?before=" + ids[20]), &bob).body;
  EXPECT_EQ(ids_of(oldest), std::vector<std::string>(ids.begin(), ids.begin() + 20));
  // The channel holds 120 messages, so a reply of 100 shows the cap at work and not a lack of
  // rows.
  EXPECT_EQ(call("GET", path("?limit=500"), &bob).body.size(), 100u) << "at most 100";
  EXPECT_EQ(call("GET", path("?limit=3"), &bob).body.size(), 3u);
}

TEST_F(MessagesTest, AroundCentresOnTheMessageAndFillsFromTheOtherSideAtTheEnds) {
  auto ids = seed(30);
  struct Case {
    int target, limit, first, count;
  };
  // Target 15 with limit 11 takes five on each side, indexes 10 to 20. Target 0 has nothing before
  // it, so its ten are 0 to 9; target 29 has nothing after it, so its ten are 20 to 29. Target 1
  // with limit 50 exceeds the channel, and the answer is its 30 messages.
  for (auto c : {Case{15, 11, 10, 11}, Case{0, 10, 0, 10}, Case{29, 10, 20, 10}, Case{1, 50, 0, 30}}) {
    auto r = call("GET", path("?around=" + ids[c.target] + "&limit=" + std::to_string(c.limit)), &bob);
    ASSERT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(ids_of(r.body),
              std::vector<std::string>(ids.begin() + c.first, ids.begin() + c.first + c.count))
        << "around " << c.target << " limit " << c.limit;
  }
}

TEST_F(MessagesTest, IdsMustNestAsThePathSays) {
  auto other = make_channel("autre");
  auto foreign = seed(1, other).front();
  auto mine = seed(1).front();
  // Bob owns this second server and belongs to the first, so he may see both channels. When he
  // asks for this channel under the other server's path, the 404 can come from the mismatch alone.
  auto elsewhere = create_server(bob, "Ailleurs");
  auto elsewhere_channel = first_channel(bob, elsewhere);

  EXPECT_EQ(call("GET", path("?before=" + foreign), &bob).status, 404) << "another channel's id ends paging";
  EXPECT_EQ(call("GET", path("?around=" + foreign), &bob).status, 404);
  EXPECT_EQ(call("GET", path("?before=nope"), &bob).status, 404);
  // Alice owns the server and could manage these messages under their own channel. Using her keeps
  // a missing right from being the cause of the refusals.
  EXPECT_EQ(call("PATCH", path("/" + foreign), &alice, {{"content", "x"}}).status, 404);
  EXPECT_EQ(call("DELETE", path("/" + foreign), &alice).status, 404);
  EXPECT_EQ(call("PUT", path("/" + foreign + "/pin"), &alice).status, 404);
  // A channel of another server under this server's path, and a server alice is not in.
  EXPECT_EQ(call("GET", "/servers/" + server + "/channels/" + elsewhere_channel + "/messages", &bob).status,
            404);
  EXPECT_EQ(
      call("GET", "/servers/" + elsewhere + "/channels/" + elsewhere_channel + "/messages", &alice).status,
      404);
  EXPECT_EQ(call("GET", path(), &bob).body.size(), 1u);
  EXPECT_EQ(call("GET", path("?around=" + mine), &bob).body.size(), 1u);
}

TEST_F(MessagesTest, PendingAndExpiredMessagesAreNeverListed) {
  auto pending = post(bob, {{"has_attachments", true}});
  ASSERT_EQ(pending.status, 201) << pending.body.dump();
  EXPECT_TRUE(pending.body["content"].is_null());
  auto created = hub.last("MESSAGE_CREATE");
  ASSERT_TRUE(created);
  // The event goes out at once, marked so that clients know the files are still to come, even
  // though history does not list the message yet. The mark is absent, not false, on an ordinary
  // message.
  EXPECT_EQ(created->data["pending_attachments"], true);
  EXPECT_EQ(created->data["server_id"], server);
  EXPECT_EQ(created->data["message"]["id"], pending.body["id"]);

  post(alice, {{"content", "éphémère"}, {"expires_at_seconds", 5}});
  auto plain = send(alice, "reste");
  EXPECT_FALSE(hub.last("MESSAGE_CREATE")->data.contains("pending_attachments"));
  // Three messages were posted and two are listed: the one waiting for its files is left out even
  // for bob, who wrote it. At the fifth second the short-lived one drops out too, without the
  // sweeper having run.
  EXPECT_EQ(call("GET", path(), &bob).body.size(), 2u);
  clock.advance_ms(5000);
  EXPECT_EQ(ids_of(call("GET", path(), &bob).body), std::vector<std::string>{plain});
}

TEST_F(MessagesTest, TheWriteRulesRefuseWhatTheyMust) {
  auto other = make_channel("autre");
  auto foreign = seed(1, other).front();
  auto news = make_channel("annonces", "announcement");
  auto forum = make_channel("forum", "forum");
  auto archived = make_channel("vieux");
  ASSERT_EQ(call("PATCH", "/servers/" + server + "/channels/" + archived + "/archive", &alice).status, 200);
  auto alices = send(alice, "à alice");
  auto bobs = send(bob, "à bob");

  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<test::Reply()> attempt;
    int status;
  };
  std::string e4000, e4001;
  // "é" takes two bytes in UTF-8, so this text is 8000 bytes long but 4000 characters. It must
  // pass, which a limit counted in bytes would prevent.
  for (int i = 0; i < 4000; ++i) e4000 += "é";
  e4001 = e4000 + "x";
  // The cases run in order on one server and build on each other. The timeout set by one is what
  // the next waits out, the rules switched on by another are what the next accepts, and the
  // granted roles stay. The case that deletes alice's message comes last because the earlier ones
  // still need it.
  const std::vector<Case> cases = {
      {"4 000 characters",
       {},
       [&] {
         return post(bob, {{"content", e4000}});
       },
       201},
      {"4 001 characters",
       {},
       [&] {
         return post(bob, {{"content", e4001}});
       },
       400},
      {"blank without files",
       {},
       [&] {
         return post(bob, {{"content", "   "}});
       },
       400},
      {"a foreign reply_to",
       {},
       [&] {
         return post(bob, {{"content", "x"}, {"reply_to", foreign}});
       },
       400},
      {"a reply within the channel",
       {},
       [&] {
         return post(bob, {{"content", "x"}, {"reply_to", alices}});
       },
       201},
      {"announcement without the right",
       {},
       [&] {
         return post(bob, {{"content", "x"}}, news);
       },
       403},
      {"announcement by the owner",
       {},
       [&] {
         return post(alice, {{"content", "x"}}, news);
       },
       201},
      {"a forum channel",
       {},
       [&] {
         return post(alice, {{"content", "x"}}, forum);
       },
       400},
      {"an archived channel",
       {},
       [&] {
         return post(alice, {{"content", "x"}}, archived);
       },
       403},
      {"PATCH by another",
       {},
       [&] {
         return call("PATCH", path("/" + alices), &bob, {{"content", "x"}});
       },
       403},
      {"PATCH too long",
       {},
       [&] {
         return call("PATCH", path("/" + bobs), &bob, {{"content", e4001}});
       },
       400},
      {"DELETE by another without the right",
       {},
       [&] { return call("DELETE", path("/" + alices), &bob); },
       403},
      {"pin without the right", {}, [&] { return call("PUT", path("/" + bobs + "/pin"), &bob); }, 403},
      {"timed out",
       [&] { sql("UPDATE members SET timeout_until = " + std::to_string(clock.now_ms() + 60'000)); },
       [&] {
         return post(bob, {{"content", "x"}});
       },
       403},
      {"the timeout over", [&] { clock.advance_ms(60'000); },
       [&] {
         return post(bob, {{"content", "x"}});
       },
       201},
      {"rules not accepted", [&] { sql("UPDATE servers SET verification_enabled = 1"); },
       [&] {
         return post(bob, {{"content", "x"}});
       },
       403},
      {"rules accepted", [&] { sql("UPDATE members SET verified_at = 1"); },
       [&] {
         return post(bob, {{"content", "x"}});
       },
       201},
      {"announcement with the right", [&] { grant(bob, flags::SEND_ANNOUNCEMENTS); },
       [&] {
         return post(bob, {{"content", "x"}}, news);
       },
       201},
      {"DELETE by another with MANAGE_MESSAGES", [&] { grant(bob, flags::MANAGE_MESSAGES); },
       [&] { return call("DELETE", path("/" + alices), &bob); }, 200},
  };
  for (const auto& c : cases) {
    // A case written with {} holds an empty std::function, which tests false; calling it would
    // throw.
    if (c.setup) c.setup();
    // Counted after the setup, since granting a role goes through routes that may publish events
    // of their own, and these must not be blamed on the attempt.
    auto events = hub.events.size();
    auto r = c.attempt();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
    if (r.status >= 400) {
      EXPECT_EQ(hub.events.size(), events) << c.what << " published";
      EXPECT_TRUE(r.body["error"].is_string()) << c.what;
      EXPECT_EQ(r.body.dump().find("m0"), std::string::npos) << c.what << " leaked the foreign text";
    }
  }
  // By now bob has accepted the rules and his timeout is over, so length is what stops him. The
  // message gives the count in characters, 4001, not the 8001 bytes.
  auto too_long = post(bob, {{"content", e4001}});
  EXPECT_EQ(too_long.body["error"], "Message trop long : 4001/4000 caractères");
}

TEST_F(MessagesTest, EditDeleteAndPinsTellTheChannel) {
  auto id = send(bob, "premier");
  auto second = send(bob, "second");
  ASSERT_EQ(call("PATCH", path("/" + id), &bob, {{"content", "modifié"}}).status, 200);
  auto upd = hub.last("MESSAGE_UPDATE");
  ASSERT_TRUE(upd);
  EXPECT_EQ(upd->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(upd->data["message_id"], id);
  EXPECT_EQ(upd->data["content"], "modifié");
  EXPECT_EQ(upd->data["channel_id"], channel);

  // Pins: the owner may; the newest pin first; pinning twice changes nothing.
  ASSERT_EQ(call("PUT", path("/" + id + "/pin"), &alice).status, 200);
  ASSERT_EQ(call("PUT", path("/" + second + "/pin"), &alice).status, 200);
  // Taken after the first pin of this message, so the count shows that the repeated request,
  // though answered 200, publishes nothing.
  auto pin_events = hub.events.size();
  ASSERT_EQ(call("PUT", path("/" + second + "/pin"), &alice).status, 200);
  EXPECT_EQ(hub.events.size(), pin_events);
  auto pins = call("GET", "/servers/" + server + "/channels/" + channel + "/pins", &bob);
  ASSERT_EQ(pins.status, 200);
  EXPECT_EQ(ids_of(pins.body), (std::vector<std::string>{second, id}));
  EXPECT_EQ(pins.body[0]["pinned"], true);
  ASSERT_EQ(call("DELETE", path("/" + id + "/pin"), &alice).status, 200);
  auto unpinned = hub.last("MESSAGE_PIN_UPDATE");
  // The event's data is compared whole, so an extra or missing field fails as surely as a wrong
  // value.
  EXPECT_EQ(unpinned->data,
            (json{{"channel_id", channel}, {"message_id", id}, {"pinned", false}, {"server_id", server}}));

  grant(bob, flags::MANAGE_PINS);
  // Being the author is not enough to pin: the write-rules test sees bob refused on a message of
  // his own. The role granted just above makes the difference.
  EXPECT_EQ(call("PUT", path("/" + id + "/pin"), &bob).status, 200);

  ASSERT_EQ(call("DELETE", path("/" + id), &bob).status, 200) << "the author deletes";
  auto del = hub.last("MESSAGE_DELETE");
  EXPECT_EQ(del->data, (json{{"channel_id", channel}, {"message_id", id}, {"server_id", server}}));
  EXPECT_EQ(ids_of(call("GET", path(), &bob).body), std::vector<std::string>{second});
}

TEST_F(MessagesTest, EveryoneIsMarkedOnlyForAuthorsHoldingTheRight) {
  // A member without the right is not refused: the text is posted as written and merely left
  // unmarked. The mark is decided when the message is sent, from the author's rights at that time.
  EXPECT_EQ(post(bob, {{"content", "@everyone regardez"}}).body["mention_everyone"], false);
  EXPECT_EQ(post(alice, {{"content", "@here regardez"}}).body["mention_everyone"], true);
  EXPECT_EQ(post(alice, {{"content", "rien"}}).body["mention_everyone"], false);
  grant(bob, flags::MENTION_EVERYONE);
  EXPECT_EQ(post(bob, {{"content", "@everyone"}}).body["mention_everyone"], true);
}

TEST_F(MessagesTest, HistoryNeedsTheRightToReadIt) {
  send(alice, "secret");
  // One bit is cleared from the default set and the rest stay, so bob still sees the channel and
  // gets 403. With the permissions at 0 further down he loses sight of it as well, and the answer
  // becomes 404.
  auto everyone = store::k_everyone_default & ~flags::READ_MESSAGE_HISTORY;
  sql("UPDATE roles SET permissions = " + std::to_string(everyone) + " WHERE is_everyone = 1");
  EXPECT_EQ(call("GET", path(), &bob).status, 403);
  EXPECT_EQ(call("GET", "/servers/" + server + "/channels/" + channel + "/pins", &bob).status, 403);
  EXPECT_EQ(call("GET", path(), &alice).status, 200);
  sql("UPDATE roles SET permissions = 0 WHERE is_everyone = 1");
  EXPECT_EQ(call("GET", path(), &bob).status, 404) << "a channel one cannot view does not exist";
  EXPECT_EQ(post(bob, {{"content", "x"}}).status, 404);
}

TEST_F(MessagesTest, SlowModeAcceptsExactlyOneOfManyConcurrentSends) {
  sql("UPDATE channels SET slowmode_delay = 30");
  constexpr int k_senders = 20;
  // The threads count into atomics, and the totals are checked once they have ended, which keeps
  // the test's assertions out of concurrent code.
  std::atomic<int> accepted{0}, limited{0}, other{0};
  std::atomic<bool> retry_named{true};
  std::vector<std::thread> threads;
  for (int i = 0; i < k_senders; ++i)
    threads.emplace_back([&, i] {
      // The clock stands still while the threads run, so no send can succeed by arriving late. One
      // acceptance out of twenty requires that looking up the last message and storing the new one
      // cannot be interleaved with another send; otherwise two threads could both find the channel
      // free.
      auto r = post(bob, {{"content", "n" + std::to_string(i)}});
      if (r.status == 201) {
        ++accepted;
      } else if (r.status == 429) {
        ++limited;
        // retry_after must be a whole number of seconds between 1 and the delay of 30. Zero would
        // tell the client to try again at once and be refused again.
        if (!r.body["retry_after"].is_number_integer() || r.body["retry_after"].get<int>() < 1 ||
            r.body["retry_after"].get<int>() > 30 || !r.body["error"].is_string())
          retry_named = false;
      } else {
        ++other;
      }
    });
  // The threads hold references to local variables of this test, so they must be joined before
  // those are read or go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(limited.load(), k_senders - 1);
  EXPECT_EQ(other.load(), 0);
  EXPECT_TRUE(retry_named.load());
  EXPECT_EQ(call("GET", path(), &bob).body.size(), 1u);

  clock.advance_ms(20'000);
  auto r = post(bob, {{"content", "encore"}});
  EXPECT_EQ(r.status, 429);
  // Twenty of the thirty seconds have gone by, which leaves 10.
  EXPECT_EQ(r.body["retry_after"], 10);
  clock.advance_ms(10'000);
  // Exactly 30 s after the accepted message the next one passes. The attempt refused at 20 s did
  // not restart the wait; if it had, ten more seconds would not be enough.
  EXPECT_EQ(post(bob, {{"content", "enfin"}}).status, 201);
  // Moderators and the owner are not held back.
  EXPECT_EQ(post(alice, {{"content", "a"}}).status, 201);
  EXPECT_EQ(post(alice, {{"content", "b"}}).status, 201);
}

TEST_F(MessagesTest, UnreadCountsFollowTheMarkerAndMentionsNameTheUser) {
  auto other = make_channel("autre");
  send(alice, "un");
  send(alice, "deux");
  send(bob, "le mien ne compte pas");
  send(alice, "trois", other);
  auto counts = [&] {
    std::map<std::string, int> out;
    // The route lists channels that have something unread, so a channel that was read is missing
    // from the map rather than present with 0. The comparisons below depend on that.
    for (const auto& e : call("GET", "/unread", &bob).body) {
      EXPECT_EQ(e["server_id"], server);
      out[e["channel_id"]] = e["count"];
    }
    return out;
  };
  // Alice's "un" and "deux" make 2 in the first channel and "trois" makes 1 in the other. Bob's
  // own message is left out, although it too lies past his marker.
  EXPECT_EQ(counts(), (std::map<std::string, int>{{channel, 2}, {other, 1}}));

  ASSERT_EQ(call("POST", "/channels/" + channel + "/read", &bob).status, 200);
  EXPECT_EQ(counts(), (std::map<std::string, int>{{other, 1}}));
  send(alice, "après");
  EXPECT_EQ(counts(), (std::map<std::string, int>{{channel, 1}, {other, 1}}));
  // A channel bob can no longer view is not counted.
  auto hidden = make_channel("privé");
  send(alice, "caché", hidden);
  // The deny is set on the everyone role for this channel alone, so bob stays a member and keeps
  // his view of the others. The message was sent before this, which shows that visibility is
  // judged when the counts are asked for.
  ASSERT_EQ(call("PUT", "/channels/" + hidden + "/permissions/" + everyone_role(), &alice,
                 {{"target_type", "role"}, {"allow", 0}, {"deny", flags::VIEW_CHANNEL}})
                .status,
            200);
  EXPECT_FALSE(counts().count(hidden));

  // Mentions past the marker: "@bob" standing alone, "<@id>", an answer to bob, @everyone by the owner.
  ASSERT_EQ(call("POST", "/channels/" + channel + "/read", &bob).status, 200);
  auto bobs = send(bob, "ma question");
  std::vector<std::string> expected;
  expected.push_back(send(alice, "salut @bob, ça va ?"));
  // The name must end where "@bob" ends: this one is not added to the expected list, while "@bob"
  // before a comma and "@bob" at the end of the text both are.
  send(alice, "salut @bobby");
  expected.push_back(send(alice, "<@" + bob.id + "> regarde"));
  // The text names nobody; the message counts because it answers one written by bob.
  expected.push_back(post(alice, {{"content", "oui"}, {"reply_to", bobs}}).body["id"]);
  expected.push_back(send(alice, "@everyone réunion"));
  expected.push_back(send(alice, "fin @bob"));
  // It names bob plainly but sits in the channel hidden from him, so it must not turn up in his
  // mentions.
  send(alice, "@bob caché", hidden);
  auto mentions = call("GET", "/user/mentions", &bob);
  ASSERT_EQ(mentions.status, 200);
  // Mentions come newest first, while the ids were collected in the order of sending.
  std::reverse(expected.begin(), expected.end());
  std::vector<std::string> got;
  for (const auto& m : mentions.body) got.push_back(m["message_id"]);
  EXPECT_EQ(got, expected);
  const auto& first = mentions.body[0];
  EXPECT_EQ(first["channel_id"], channel);
  EXPECT_EQ(first["server_id"], server);
  EXPECT_EQ(first["channel_name"], "général");
  EXPECT_EQ(first["server_name"], "Forge");
  EXPECT_EQ(first["author_username"], "alice");
  EXPECT_EQ(first["content"], "fin @bob");
  EXPECT_TRUE(first["author_avatar"].is_null());
  EXPECT_EQ(first["created_at"], "2027-01-15T08:00:00.000Z");
  // Reading the channel clears its mentions as well as its unread count, since both are measured
  // from the same marker.
  ASSERT_EQ(call("POST", "/channels/" + channel + "/read", &bob).status, 200);
  EXPECT_EQ(call("GET", "/user/mentions", &bob).body, json::array());
}

TEST_F(MessagesTest, TheSweeperDeletesExpiredMessagesAndTellsTheChannel) {
  auto brief = post(alice, {{"content", "bref"}, {"expires_at_seconds", 10}}).body["id"].get<std::string>();
  auto longer = post(alice, {{"content", "long"}, {"expires_at_seconds", 100}}).body["id"].get<std::string>();
  auto kept = send(alice, "reste");
  // The sweep returns how many messages it deleted. At this point neither lifetime has run out, so
  // nothing goes.
  EXPECT_EQ(api::sweep_expired_messages(services(), clock.now_ms()), 0);
  clock.advance_ms(10'000);
  // The clock stands exactly at the end of the 10 s lifetime, and the message is already due. The
  // 100 s one is untouched.
  EXPECT_EQ(api::sweep_expired_messages(services(), clock.now_ms()), 1);
  auto del = hub.last("MESSAGE_DELETE");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->data["message_id"], brief);
  EXPECT_EQ(del->to.kind, gateway::Audience::Kind::ChannelReaders);
  // The rows are counted in the table itself. History already leaves out an expired message, so a
  // page could not show whether the row was really deleted.
  EXPECT_EQ(count("messages"), 2);
  // 10 s and 90 s together reach the longer message's 100 s exactly.
  clock.advance_ms(90'000);
  app().run_frequent_tasks();  // the server's every-second tasks include the sweep
  EXPECT_EQ(hub.last("MESSAGE_DELETE")->data["message_id"], longer);
  EXPECT_EQ(ids_of(call("GET", path(), &bob).body), std::vector<std::string>{kept});
}

}  // namespace
