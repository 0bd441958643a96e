// Edit history, the POST form of pinning, and forwarding: each through the routes in-process.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/message_fixture.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;
namespace flags = lw::protocol::perm;

namespace {

// Sends requests as alice, the owner, and bob, a member, then compares three things: the reply,
// the events recorded by the hub, and the rows left in the database. The tests move the fixture's
// clock by hand, so the times in edit records and the end of a timeout are exact. Refusals are
// checked from both sides: the status must fit the reason, and neither a message row nor an event
// may appear.
const std::string k_create(protocol::type::MESSAGE_CREATE), k_update(protocol::type::MESSAGE_UPDATE);

using MessageCopiesTest = test::MessageFixture;

// An entry pairs an old text with the time that text became current, not the time it was replaced.
// With v1 sent at t0, v2 at t0+1000 and v3 at t0+3000, the history is v1 at t0 and v2 at t0+1000;
// v3 is the message itself and is not listed.
TEST_F(MessageCopiesTest, EveryEditKeepsTheVersionBeforeItOldestFirst) {
  const auto t0 = clock.now_ms();
  auto id = send(bob, "v1");
  auto edits = [&](const User& who) { return call("GET", "/messages/" + id + "/edits", &who); };
  auto patch = [&](const std::string& text) {
    return call("PATCH", messages_path() + "/" + id, &bob, {{"content", text}});
  };
  EXPECT_EQ(edits(alice).body, json::array()) << "never edited";

  clock.advance_ms(1000);
  ASSERT_EQ(patch("v2").status, 200);
  clock.advance_ms(1000);
  auto updates = events_of(k_update);
  // The spaces are trimmed before the comparison, so this equals the stored "v2". The clock stands
  // at t0+2000 here, yet edited_at stays at t0+1000, and the final history has no second v2 entry.
  auto same = patch("  v2 ");
  ASSERT_EQ(same.status, 200) << same.body.dump();
  EXPECT_EQ(same.body["edited_at"], iso8601(t0 + 1000)) << "nothing changed";
  EXPECT_EQ(events_of(k_update), updates) << "the same text again publishes nothing";
  clock.advance_ms(1000);
  ASSERT_EQ(patch("v3").status, 200);

  auto r = edits(alice);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body, (json::array({{{"edited_at", iso8601(t0)}, {"content", "v1"}},
                                  {{"edited_at", iso8601(t0 + 1000)}, {"content", "v2"}}})));
  EXPECT_EQ(call("GET", messages_path(), &alice).body[0]["content"], "v3");

  // The history is as readable as the message, and goes with it.
  auto carol = make_user("carol");
  EXPECT_EQ(edits(carol).status, 404);
  take_from_everyone(flags::READ_MESSAGE_HISTORY);
  EXPECT_EQ(edits(bob).status, 404);
  // Alice owns the server, so taking the right from the everyone role does not touch her; the
  // refusal to bob just above is about his rights, although he wrote the message.
  EXPECT_EQ(edits(alice).status, 200);
  ASSERT_EQ(call("DELETE", messages_path() + "/" + id, &alice).status, 200);
  EXPECT_EQ(count("message_edits"), 0);
}

TEST_F(MessageCopiesTest, PostingToThePinAddressPinsAsPutDoes) {
  auto id = send(bob, "à épingler");
  auto pin = messages_path() + "/" + id + "/pin";
  EXPECT_EQ(call("POST", pin, &bob).status, 403) << "a member without the right";
  auto r = call("POST", pin, &alice);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["pinned"], true);
  auto ev = hub.last(std::string(protocol::type::MESSAGE_PIN_UPDATE));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data["message_id"], id);
  EXPECT_EQ(ev->data["pinned"], true);
  EXPECT_EQ(call("GET", "/servers/" + server + "/channels/" + channel + "/pins", &bob).body.size(), 1u);
}

TEST_F(MessageCopiesTest, AForwardIsANewMessageOfTheForwarderNamingTheOriginal) {
  auto target = make_channel("relais");
  auto source = send(bob, "à faire suivre");
  auto r = call("POST", "/messages/" + source + "/forward", &alice, {{"channel_id", target}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  const json& m = r.body;
  EXPECT_NE(m["id"], source);
  EXPECT_EQ(m["channel_id"], target);
  EXPECT_EQ(m["server_id"], server);
  EXPECT_EQ(m["author_id"], alice.id);
  EXPECT_EQ(m["content"], "à faire suivre");
  EXPECT_EQ(m["forward_from_id"], source);
  EXPECT_EQ(m["forward_from_username"], "bob");
  auto created = hub.last(k_create);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->to.kind, gateway::Audience::Kind::ChannelReaders);
  // The event must carry the very record given in the reply, so a client can draw the forward
  // without asking for it again.
  EXPECT_EQ(created->data["message"], m);
  // The target's history carries the same record.
  auto page = call("GET", messages_path(target), &bob).body;
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0], m);

  // Into another server the forwarder belongs to.
  auto elsewhere = create_server(alice, "Ailleurs");
  auto far = first_channel(alice, elsewhere);
  // Here the channel id goes out as a JSON number, while the forward above sent it as a string;
  // the route has to take both forms.
  auto across = call("POST", "/messages/" + source + "/forward", &alice, {{"channel_id", std::stoll(far)}});
  ASSERT_EQ(across.status, 201) << across.body.dump();
  EXPECT_EQ(across.body["server_id"], elsewhere);
}

TEST_F(MessageCopiesTest, AForwardIsRefusedUnlessTheSourceIsReadableAndTheTargetPostable) {
  auto secret = make_channel("secret");
  auto hidden_source = send(alice, "confidentiel", secret);
  hide(secret);
  auto source = send(alice, "public");
  auto news = make_channel("annonces", "announcement");
  auto forum = make_channel("forum", "forum");
  auto elsewhere = create_server(alice, "Ailleurs");
  auto far = first_channel(alice, elsewhere);
  auto files_only = post(alice, {{"has_attachments", true}}).body.value("id", "");
  // Clearing pending_until makes the message count as complete although no file ever arrived. Bob
  // can then read it, and the refusal is the 400 for a message without text rather than the 404 of
  // a source still waiting for its files.
  ASSERT_TRUE(db->write([&](store::Conn& c) {
    c.prepare("UPDATE messages SET pending_until = NULL WHERE id = ?1").bind(1, *parse_id(files_only)).run();
    return true;
  }));
  auto other = make_channel("autre");

  struct Case {
    const char* what;
    std::string source;
    json body;
    int status;
  };
  // The status tells how far a request got: 404 when the source or the target is not visible to
  // bob, 403 when he sees the channel but may not post there, and 400 when the request names no
  // channel or asks for something that cannot be forwarded that way.
  const std::vector<Case> cases = {
      {"a source bob cannot read", hidden_source, {{"channel_id", other}}, 404},
      {"no such source", id_to_string(next_id()), {{"channel_id", other}}, 404},
      {"into a channel bob cannot view", source, {{"channel_id", secret}}, 404},
      {"into a server bob is not in", source, {{"channel_id", far}}, 404},
      {"into an announcement channel", source, {{"channel_id", news}}, 403},
      {"into a forum", source, {{"channel_id", forum}}, 400},
      {"no such channel", source, {{"channel_id", id_to_string(next_id())}}, 404},
      {"no channel named", source, json::object(), 400},
      {"a message of files only", files_only, {{"channel_id", other}}, 400},
  };
  // Both counts are taken after the setup, which itself stores messages and publishes events, so
  // any difference after the loop comes from a refused forward.
  const auto messages = count("messages");
  const auto events = hub.events.size();
  for (const auto& c : cases) {
    auto r = call("POST", "/messages/" + c.source + "/forward", &bob, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
    EXPECT_TRUE(r.body["error"].is_string()) << c.what;
    // The hidden message's text must not come back in a refusal, not even inside the error
    // wording.
    EXPECT_EQ(r.body.dump().find("confidentiel"), std::string::npos) << c.what;
  }
  EXPECT_EQ(count("messages"), messages);
  EXPECT_EQ(hub.events.size(), events);

  // A member in a timeout may read but not post.
  sql("UPDATE members SET timeout_until = " + std::to_string(clock.now_ms() + 60'000) +
      " WHERE user_id = " + bob.id);
  EXPECT_EQ(call("POST", "/messages/" + source + "/forward", &bob, {{"channel_id", other}}).status, 403);
  // This lands exactly on timeout_until: a timeout has ended once the clock equals it, not one
  // millisecond later.
  clock.advance_ms(60'000);
  EXPECT_EQ(call("POST", "/messages/" + source + "/forward", &bob, {{"channel_id", other}}).status, 201);
}

}  // namespace
