// The hub without a network: fake peers record frames, a fake policy says who may see what.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gateway/gateway_hub.h"
#include "gateway/tickets.h"

using namespace lw;
using namespace lw::gateway;

namespace {

// Drives GatewayHub by direct calls: attach registers a peer and gives an id, on_text feeds client
// frames in under that id, and publish selects the receivers with the policy's help and queues
// frames on their peers. Unless a test installs a writer with set_writer, this happens before the
// call returns, so checks can follow at once. Further on, peers that log their writes show the
// order of queueing and writing, and two hubs joined by an in-memory link stand for a cluster.
// Ticket issue and redemption are tested separately at the end.
struct FakePeer : Peer {
  std::vector<nlohmann::json> frames;
  std::size_t capacity = 1000;
  bool closed = false;
  Queued enqueue(const Frame& f) override {
    if (closed || frames.size() >= capacity) return Queued::Full;
    frames.push_back(nlohmann::json::parse(f->text()));
    // Pending, not Flush, because the frame is already recorded and no write has to follow.
    return Queued::Pending;
  }
  void close() override { closed = true; }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f["type"]);
    return out;
  }
};

struct FakePolicy : AccessPolicy {
  std::map<std::int64_t, std::set<std::int64_t>> readers;  // channel -> users
  std::map<std::int64_t, std::set<std::int64_t>> members;  // server -> users
  std::map<std::int64_t, std::string> statuses;
  // Narrows the hub's candidates by the map as it stands at the time of the call, so a test can
  // change access between two events. An unknown channel gets an empty set from operator[], so
  // nobody reads it.
  std::unordered_set<std::int64_t> channel_readers(std::int64_t ch,
                                                   const std::vector<std::int64_t>& cand) override {
    std::unordered_set<std::int64_t> out;
    for (auto u : cand)
      if (readers[ch].count(u)) out.insert(u);
    return out;
  }
  std::unordered_set<std::int64_t> server_members(std::int64_t s,
                                                  const std::vector<std::int64_t>& cand) override {
    std::unordered_set<std::int64_t> out;
    for (auto u : cand)
      if (members[s].count(u)) out.insert(u);
    return out;
  }
  // Joins the members of each server the user belongs to, then takes the user out. With
  // members[100] = {1, 2, 3}, user 1 gets 2 and 3, and user 4 gets an empty list. The set keeps
  // someone who shares several servers from appearing twice.
  std::vector<std::int64_t> presence_peers(std::int64_t user) override {
    std::set<std::int64_t> out;
    for (const auto& [s, us] : members)
      if (us.count(user)) out.insert(us.begin(), us.end());
    out.erase(user);
    return {out.begin(), out.end()};
  }
  // A user without an entry counts as online, so tests set just the exceptions.
  std::string chosen_status(std::int64_t user) override {
    auto it = statuses.find(user);
    return it == statuses.end() ? "online" : it->second;
  }
  std::string username(std::int64_t user) override { return "user" + std::to_string(user); }
};

// The event's text as it is, so the fakes read what the hub sent without any framing.
Frame plain(std::string_view text) { return std::make_shared<OutFrame>(OutFrame{std::string(text), 0}); }

// The hub is built from policy and clock, so they are declared before it: members are constructed
// in the order of declaration.
struct HubTest : ::testing::Test {
  FakePolicy policy;
  ManualClock clock{1'000'000};
  GatewayHub hub{policy, clock, plain};

  void SetUp() override {
    policy.members[100] = {1, 2, 3};
    policy.readers[10] = {1, 2};  // 3 is a member who may not read channel 10
  }

  // A session of 0 asks for the default, user * 1000, so user 2 gets session 2000. Two default
  // connections of one user therefore share a session; a test that needs them apart passes its own
  // number.
  std::pair<std::shared_ptr<FakePeer>, std::uint64_t> connect(std::int64_t user, std::int64_t session = 0) {
    auto p = std::make_shared<FakePeer>();
    auto id = hub.attach(p, user, session ? session : user * 1000);
    return {p, id};
  }
};

TEST_F(HubTest, ChannelEventsReachReadableSubscribersOnly) {
  auto [a, ida] = connect(1);
  auto [b, idb] = connect(2);
  auto [c, idc] = connect(3);
  hub.on_text(ida, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  hub.on_text(idc, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");  // refused: cannot read
  // Connecting already put frames such as PRESENCE_INIT in the recorders; they are emptied so that
  // what follows comes from publish alone.
  a->frames.clear();
  b->frames.clear();
  c->frames.clear();

  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "MESSAGE_CREATE", {{"id", "5"}});
  ASSERT_EQ(a->frames.size(), 1u);
  EXPECT_EQ(a->frames[0], (nlohmann::json{{"type", "MESSAGE_CREATE"}, {"id", "5"}}));
  EXPECT_TRUE(b->frames.empty()) << "not subscribed";
  EXPECT_TRUE(c->frames.empty()) << "may not read";

  // Losing access stops delivery at once, without a new subscription step.
  policy.readers[10].erase(1);
  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "MESSAGE_CREATE", {{"id", "6"}});
  EXPECT_EQ(a->frames.size(), 1u);
}

TEST_F(HubTest, AudiencesOfUsersReadersAndMembers) {
  auto [a, ida] = connect(1);
  auto [a2, ida2] = connect(1, 77);
  auto [b, idb] = connect(2);
  auto [c, idc] = connect(3);
  auto [d, idd] = connect(4);  // outsider
  for (auto* p : {a.get(), a2.get(), b.get(), c.get(), d.get()}) p->frames.clear();

  // None of these connections has subscribed: these three audiences go by user, by read access and
  // by membership. User 1 gets all three events on both connections, user 2 reads channel 10 and
  // gets Y and Z, user 3 is a plain member and gets Z, and user 4 gets nothing.
  hub.publish({Audience::Kind::User, 1}, "X", {});
  hub.publish({Audience::Kind::ChannelReaders, 10}, "Y", {});
  hub.publish({Audience::Kind::ServerMembers, 100}, "Z", {});
  EXPECT_EQ(a->types(), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(a2->types(), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(b->types(), (std::vector<std::string>{"Y", "Z"}));
  EXPECT_EQ(c->types(), (std::vector<std::string>{"Z"}));
  EXPECT_TRUE(d->frames.empty());
}

TEST_F(HubTest, PresenceFirstAndLastConnectionInvisibleShownOffline) {
  auto [b, idb] = connect(2);
  // User 2 is the first to connect, so the opening list is empty; user 1, coming next, finds user
  // 2 in its own list.
  EXPECT_EQ(b->frames.at(0)["type"], "PRESENCE_INIT");
  EXPECT_TRUE(b->frames.at(0)["users"].empty());
  b->frames.clear();

  auto [a, ida] = connect(1);
  ASSERT_EQ(b->frames.size(), 1u);
  EXPECT_EQ(b->frames[0],
            (nlohmann::json{{"type", "PRESENCE_UPDATE"}, {"user_id", "1"}, {"status", "online"}}));
  EXPECT_EQ(a->frames.at(0)["users"], (nlohmann::json::array({{{"user_id", "2"}, {"status", "online"}}})));

  auto [a2, ida2] = connect(1, 5);  // second tab: no new announcement
  EXPECT_EQ(b->frames.size(), 1u);
  // User 1 still has the second connection, so the offline news waits until that one goes too.
  hub.detach(ida);
  EXPECT_EQ(b->frames.size(), 1u);
  hub.detach(ida2);
  ASSERT_EQ(b->frames.size(), 2u);
  EXPECT_EQ(b->frames[1]["status"], "offline");

  policy.statuses[3] = "invisible";
  auto [c, idc] = connect(3);
  // An invisible user's arrival is still announced, but with the status offline, so the frame to
  // check is the newest one.
  EXPECT_EQ(b->frames.back()["user_id"], "3");
  EXPECT_EQ(b->frames.back()["status"], "offline");
  policy.statuses[3] = "dnd";
  // The hub does not watch the policy; this call makes it ask again for the chosen status and tell
  // the others.
  hub.presence_changed(3);
  EXPECT_EQ(b->frames.back()["status"], "dnd");
}

TEST_F(HubTest, TypingIsRelayedWithTheConnectionsIdentityAndCapped) {
  auto [a, ida] = connect(1);
  auto [b, idb] = connect(2);
  hub.on_text(ida, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  // The id is sent as a bare number here and as a string above; both forms are accepted.
  hub.on_text(idb, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":10})");
  a->frames.clear();
  b->frames.clear();

  // The user_id and username in the frame are ignored: the id comes from the connection, which is
  // user 1, and the name from the policy.
  hub.on_text(ida, R"({"type":"TYPING_START","channel_id":"10","user_id":"2","username":"forged"})");
  ASSERT_EQ(b->frames.size(), 1u);
  EXPECT_EQ(b->frames[0],
            (nlohmann::json{
                {"type", "TYPING_START"}, {"channel_id", "10"}, {"user_id", "1"}, {"username", "user1"}}));
  EXPECT_TRUE(a->frames.empty()) << "the typist is not told about itself";

  // The test has not moved the clock since the previous typing frame, so this one falls in the
  // same instant and is dropped. After 1000 ms the next one passes.
  hub.on_text(ida, R"({"type":"TYPING_START","channel_id":"10"})");
  EXPECT_EQ(b->frames.size(), 1u) << "capped per connection";
  clock.advance_ms(1000);
  hub.on_text(ida, R"({"type":"TYPING_START","channel_id":"10"})");
  EXPECT_EQ(b->frames.size(), 2u);
}

TEST_F(HubTest, BadFramesAreDroppedAndRepeatedAbuseCloses) {
  auto [a, ida] = connect(1);
  auto [b, idb] = connect(2);
  hub.on_text(idb, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  b->frames.clear();
  for (const char* bad : {"not json", "[1,2]", "42", R"({"type":"NOPE"})", R"({"type":5})",
                          R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"abc"})", R"({"no":"type"})"}) {
    hub.on_text(ida, bad);
  }
  // With the seven texts above this makes eight bad frames, still too few to close the connection.
  hub.on_bad_frame(ida);
  EXPECT_TRUE(b->frames.empty()) << "nothing reaches other clients";
  EXPECT_FALSE(a->closed);
  // The clock stands still, so these thirty come on top of the earlier eight with no time passing
  // in between, and the connection is closed.
  for (int i = 0; i < 30; ++i) hub.on_text(ida, "garbage");
  EXPECT_TRUE(a->closed);
  EXPECT_FALSE(b->closed);
}

TEST_F(HubTest, AFullQueueClosesThatPeerAndOthersStillReceive) {
  auto [slow, ids] = connect(1);
  auto [fast, idf] = connect(2);
  hub.on_text(ids, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  hub.on_text(idf, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  slow->frames.clear();
  fast->frames.clear();
  // Events 0, 1 and 2 fit; event 3 finds three frames stored and gets Full, upon which the hub
  // closes the peer. The other peer must still receive all ten.
  slow->capacity = 3;
  for (int i = 0; i < 10; ++i) hub.publish({Audience::Kind::ChannelSubscribers, 10}, "M", {{"i", i}});
  EXPECT_TRUE(slow->closed);
  EXPECT_EQ(fast->frames.size(), 10u);
}

TEST_F(HubTest, EndSessionClosesOnlyThatSessionsConnections) {
  auto [a, ida] = connect(1, 11);
  auto [a2, ida2] = connect(1, 12);
  // Both connections belong to user 1, so closing by user instead of by session would take the
  // second one down as well.
  hub.end_session(11);
  EXPECT_TRUE(a->closed);
  EXPECT_FALSE(a2->closed);
}

// A peer that, like a socket, hands the writing to whoever queued first, and logs the order.
struct WritingPeer : Peer {
  // Shared by the peers of a test, so that the order of steps across peers can be seen.
  std::vector<std::string>* log;
  std::string name;
  std::size_t queued = 0, written = 0;
  bool writer = false;
  WritingPeer(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // The first frame after a write claims the writer's role and returns Flush, which obliges the
  // hub to call flush once. Frames queued before that call return Pending and go out with the same
  // write: two events make two "queue" entries and one "write".
  Queued enqueue(const Frame&) override {
    ++queued;
    log->push_back("queue " + name);
    if (writer) return Queued::Pending;
    writer = true;
    return Queued::Flush;
  }
  // Takes everything queued so far and gives up the writer's role, so the next frame asks for a
  // flush again. If written is below queued, something still waits.
  void flush() override {
    log->push_back("write " + name);
    written = queued;
    writer = false;
  }
  void close() override {}
};

TEST_F(HubTest, EveryQueueIsFilledBeforeAnyIsWrittenAndTheWritesGoWhereTheServerSays) {
  std::vector<std::string> log;
  auto p1 = std::make_shared<WritingPeer>(&log, "1");
  auto p2 = std::make_shared<WritingPeer>(&log, "2");
  auto id1 = hub.attach(p1, 1, 1000);
  auto id2 = hub.attach(p2, 2, 2000);
  hub.on_text(id1, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  hub.on_text(id2, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");

  // Written by the publishing thread: after both are queued.
  log.clear();
  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "A", {});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].substr(0, 5), "queue");
  EXPECT_EQ(log[1].substr(0, 5), "queue");
  EXPECT_EQ(log[2].substr(0, 5), "write");
  EXPECT_EQ(log[3].substr(0, 5), "write");

  // Handed to the server's writer: nothing is written until it runs, and an event published
  // meanwhile joins the same write.
  std::vector<std::function<void()>> posted;
  // From here on the hub hands its flushes to this function, which merely stores them; the test
  // decides when they run.
  hub.set_writer([&](std::function<void()> fn) { posted.push_back(std::move(fn)); });
  log.clear();
  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "B", {});
  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "C", {});
  // Two peers times two events make four "queue" entries; any write would be a fifth.
  EXPECT_EQ(log.size(), 4u) << "queued only";
  ASSERT_EQ(posted.size(), 1u) << "the second event found both writers taken";
  EXPECT_LT(p1->written, p1->queued);
  // Adds one write for each peer, which takes the log from four entries to six.
  posted[0]();
  EXPECT_EQ(p1->written, p1->queued);
  EXPECT_EQ(p2->written, p2->queued);
  EXPECT_EQ(log.size(), 6u) << "one write each for two events";
}

TEST_F(HubTest, ALargeAudienceIsWrittenInSharesAndEveryoneIsWrittenOnce) {
  std::vector<std::string> log;
  std::vector<std::shared_ptr<WritingPeer>> peers;
  for (int i = 0; i < 600; ++i) {
    peers.push_back(std::make_shared<WritingPeer>(&log, std::to_string(i)));
    // All 600 connections belong to user 1, who may read channel 10, so the policy needs no
    // further entries.
    auto id = hub.attach(peers.back(), 1, 1000);
    hub.on_text(id, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  }
  std::vector<std::function<void()>> posted;
  hub.set_writer([&](std::function<void()> fn) { posted.push_back(std::move(fn)); });
  hub.publish({Audience::Kind::ChannelSubscribers, 10}, "BIG", {});
  EXPECT_GE(posted.size(), 2u) << "more than one network thread can take part";
  // The shares run one after another on this thread, so the peers and the log need no lock.
  for (auto& fn : posted) fn();
  // A peer that no share covered would keep written below queued.
  for (const auto& p : peers) EXPECT_EQ(p->written, p->queued) << p->name;
}

// Two servers of a cluster in one process: what one broadcasts reaches both at once, and the
// link keeps who is connected on which server, as Redis does for real ones.
struct FakeNetwork {
  // Filled in SetUp once both hubs exist; a broadcast made before that would reach no hub.
  std::vector<GatewayHub*> hubs;
  // For each user, the servers that hold a connection of theirs.
  std::map<std::int64_t, std::set<int>> nodes_of_user;
  // A copy of each broadcast, so a test can count them.
  std::vector<std::string> sent;
};

struct FakeLink : ClusterLink {
  FakeNetwork& net;
  int node;
  FakeLink(FakeNetwork& n, int i) : net(n), node(i) {}
  // The loop includes the sender's own hub, so a server gets its own events back this way too. A
  // hub that also delivered them directly would show each event twice.
  void broadcast(std::string message) override {
    net.sent.push_back(message);
    for (auto* h : net.hubs) h->on_cluster_message(message);
  }
  // True for the first server to hold the user, which is the one that announces them: node 0 makes
  // the set {0} and gets true, node 1 then makes it {0, 1} and gets false.
  bool user_arrived(std::int64_t u) override {
    net.nodes_of_user[u].insert(node);
    return net.nodes_of_user[u].size() == 1;
  }
  // True when no server holds the user any longer: from {0, 1}, removing 0 gives false and
  // removing 1 gives true.
  bool user_left(std::int64_t u) override {
    net.nodes_of_user[u].erase(node);
    return net.nodes_of_user[u].empty();
  }
  // Answers for the whole cluster, not just this node. A user never seen gets an empty set and
  // counts as not connected.
  std::unordered_set<std::int64_t> connected(const std::vector<std::int64_t>& users) override {
    std::unordered_set<std::int64_t> out;
    for (auto u : users)
      if (!net.nodes_of_user[u].empty()) out.insert(u);
    return out;
  }
};

// Both hubs share one policy and one clock, and differ in their link and their connections. The
// links refer to net, and the hubs are given pointers to the links, which explains the order of
// the members.
struct TwoNodeTest : ::testing::Test {
  FakePolicy policy;
  ManualClock clock{1'000'000};
  FakeNetwork net;
  FakeLink link_a{net, 0}, link_b{net, 1};
  GatewayHub a{policy, clock, plain}, b{policy, clock, plain};

  void SetUp() override {
    policy.members[100] = {1, 2, 3};
    policy.readers[10] = {1, 2};
    a.set_cluster(&link_a);
    b.set_cluster(&link_b);
    net.hubs = {&a, &b};
  }
  std::pair<std::shared_ptr<FakePeer>, std::uint64_t> connect(GatewayHub& hub, std::int64_t user,
                                                              std::int64_t session = 0) {
    auto p = std::make_shared<FakePeer>();
    auto id = hub.attach(p, user, session ? session : user * 1000);
    return {p, id};
  }
};

TEST_F(TwoNodeTest, AnEventPublishedOnOneServerReachesTheSocketsOfBothOnceEach) {
  auto [p1, id1] = connect(a, 1);
  auto [p2, id2] = connect(b, 2);
  auto [p3, id3] = connect(b, 3);
  b.on_text(id2, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  a.on_text(id1, R"({"type":"SUBSCRIBE_CHANNEL","channel_id":"10"})");
  for (auto* p : {p1.get(), p2.get(), p3.get()}) p->frames.clear();

  net.sent.clear();
  // The ChannelReaders audience does not need the subscriptions made above; they serve the typing
  // event further down. User 3 is connected to B and a member, but not a reader of channel 10.
  a.publish({Audience::Kind::ChannelReaders, 10}, "MESSAGE_CREATE", {{"id", "5"}});
  EXPECT_EQ(net.sent.size(), 1u) << "published once, not once per server";
  EXPECT_EQ(p1->types(), std::vector<std::string>{"MESSAGE_CREATE"});
  EXPECT_EQ(p2->types(), std::vector<std::string>{"MESSAGE_CREATE"});
  EXPECT_TRUE(p3->frames.empty()) << "the delivering server applies the audience rule";

  // Typing on A shows on B, never to the typist.
  a.on_text(id1, R"({"type":"TYPING_START","channel_id":"10"})");
  EXPECT_EQ(p2->types(), (std::vector<std::string>{"MESSAGE_CREATE", "TYPING_START"}));
  EXPECT_EQ(p1->types(), std::vector<std::string>{"MESSAGE_CREATE"});

  // A session revoked through A closes its socket on B.
  b.publish({Audience::Kind::User, 3}, "X", {});
  EXPECT_EQ(p3->types(), std::vector<std::string>{"X"});
  // 3000 is the default session of user 3, whose socket is on B, while the call is made on A.
  a.end_session(3000);
  EXPECT_TRUE(p3->closed);
  EXPECT_FALSE(p2->closed);
}

TEST_F(TwoNodeTest, PresenceIsTheUnionOverServers) {
  auto [watcher, wid] = connect(a, 2);
  auto [on_a, ida] = connect(a, 1);
  auto [on_b, idb] = connect(b, 1);
  // Collects what the watcher on A has been told about user 1, leaving out news of other users.
  auto updates = [&] {
    std::vector<std::string> out;
    for (const auto& f : watcher->frames)
      if (f["type"] == "PRESENCE_UPDATE" && f["user_id"] == "1") out.push_back(f["status"]);
    return out;
  };
  EXPECT_EQ(updates(), std::vector<std::string>{"online"}) << "announced once, by the first server";
  EXPECT_TRUE(b.is_connected(2)) << "B sees a user connected to A only";
  EXPECT_EQ(b.visible_status(2), "online");

  // A newcomer on B is told about user 2, who is connected to A only.
  auto [late, lid] = connect(b, 3);
  ASSERT_FALSE(late->frames.empty());
  EXPECT_EQ(late->frames[0]["type"], "PRESENCE_INIT");
  std::set<std::string> listed;
  for (const auto& u : late->frames[0]["users"]) listed.insert(u["user_id"].get<std::string>());
  EXPECT_EQ(listed, (std::set<std::string>{"1", "2"}));

  a.detach(ida);
  EXPECT_EQ(updates(), std::vector<std::string>{"online"}) << "still connected to B";
  EXPECT_EQ(a.visible_status(1), "online");
  // The last connection goes on B, so B makes the announcement, and it still has to reach the
  // watcher on A.
  b.detach(idb);
  EXPECT_EQ(updates(), (std::vector<std::string>{"online", "offline"}));
  EXPECT_EQ(a.visible_status(1), "offline");

  // A server that died with user 3 on it: the cluster reports them gone, every server says so.
  watcher->frames.clear();
  b.users_gone({3});
  ASSERT_EQ(watcher->frames.size(), 1u);
  EXPECT_EQ(watcher->frames[0]["status"], "offline");
  EXPECT_EQ(watcher->frames[0]["user_id"], "3");
}

TEST_F(TwoNodeTest, MalformedClusterMessagesAreIgnored) {
  auto [p1, id1] = connect(a, 1);
  p1->frames.clear();
  for (const char* m : {"", "E", "E 0", "E 0 1", "E x 1 {}", "E 9 1 {}", "Z 1 2", "P", "PP 1 online", "S x"})
    a.on_cluster_message(m);
  EXPECT_TRUE(p1->frames.empty());
  EXPECT_FALSE(p1->closed);
  // A well-formed event does get through, so the silence before it came from the bad messages and
  // not from a peer that receives nothing.
  a.on_cluster_message(R"(E 0 1 {"type":"X"})");
  EXPECT_EQ(p1->types(), std::vector<std::string>{"X"});
}

TEST(TicketBookTest, SingleUseAndExpiry) {
  TicketBook book;
  auto t = book.issue({7, 70}, 1000);
  EXPECT_GE(t.size(), 40u);
  // Times are passed in as milliseconds: 29,999 after the issue is still accepted, while 30,001,
  // tried below with another ticket, is too late.
  auto h = book.redeem(t, 1000 + 29'999);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->user_id, 7);
  EXPECT_EQ(h->session_id, 70);
  EXPECT_FALSE(book.redeem(t, 1000 + 30'000)) << "used";

  auto late = book.issue({7, 70}, 1000);
  EXPECT_FALSE(book.redeem(late, 1000 + 30'001)) << "expired";
  EXPECT_FALSE(book.redeem("", 0));
  EXPECT_FALSE(book.redeem(std::string(500, 'a'), 0));
  // The same holder at the same moment gets two different tickets, so a ticket does not follow
  // from holder and time.
  EXPECT_NE(book.issue({1, 1}, 0), book.issue({1, 1}, 0));

  auto revoked = book.issue({7, 71}, 1000);
  book.revoke_session(71, 1001);
  // Redeemed 2 ms after its issue, so age cannot be the reason for the refusal.
  EXPECT_FALSE(book.redeem(revoked, 1002)) << "its session ended";
}

}  // namespace
