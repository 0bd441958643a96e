// Scheduled messages through the routes in-process, and their dispatcher driven with a manual
// clock: sent once at the due time as a normal message, dropped when the author may no longer
// post, sent at start-up when due while no server ran; expiry after a restart too.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "api/app.h"
#include "api/mailer.h"
#include "auth/secret_key.h"
#include "features/scheduled/dispatch.h"
#include "protocol/protocol.h"
#include "support/harness.h"
#include "support/restarted.h"
#include "util/ids.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;

namespace {

constexpr std::int64_t k_minute = 60 * 1000;
constexpr std::int64_t k_day = 24 * 60 * k_minute;
const std::string k_create(protocol::type::MESSAGE_CREATE), k_delete(protocol::type::MESSAGE_DELETE);

// Adds the comparison itself, 1 for a match and 0 otherwise. The hub's record grows through the
// whole test, so the count covers everything since the start or since the last `events.clear()`.
int count_of(const test::RecordingHub& hub, const std::string& type) {
  int n = 0;
  for (const auto& e : hub.events) n += e.type == type;
  return n;
}

// The fields are initialised in the order they are declared, after the harness base, and each one
// uses those above it: the server needs alice, the channel needs both. Moving a field up would
// read one that does not exist yet.
struct ScheduledTest : ::testing::Test, test::Harness {
  User alice = make_user("alice");  // owner
  User bob = make_user("bob");      // a member with the everyone role
  std::string server = create_server(alice);
  std::string channel = first_channel(alice, server);

  // Bob joins here, once all fields are built. Alice owns the server and needs no such step.
  void SetUp() override { join(bob, server); }

  std::string path(const std::string& ch = "") const {
    return "/servers/" + server + "/channels/" + (ch.empty() ? channel : ch) + "/scheduled";
  }
  // Counted from the clock at the moment of the call: after `advance_ms`, the same argument gives
  // a later date.
  std::string at(std::int64_t from_now_ms) const { return iso8601(clock.now_ms() + from_now_ms); }
  // Returns the reply unchecked, for tests that expect a refusal; `scheduled_id` is the variant
  // for those that need the message accepted.
  test::Reply schedule(const User& who, const std::string& content, std::int64_t from_now_ms) {
    return call("POST", path(), &who, {{"content", content}, {"send_at", at(from_now_ms)}});
  }
  // A refusal is recorded and yields an empty id instead of an exception, so the test goes on and
  // shows its later failures too.
  std::string scheduled_id(const User& who, const std::string& content, std::int64_t from_now_ms) {
    auto r = schedule(who, content, from_now_ms);
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }
  // What `who` can read in the default channel, as texts in the order of the reply. It is how the
  // tests tell that a scheduled message really became a message, apart from the event on the hub.
  std::vector<std::string> contents(const User& who) {
    auto r = call("GET", "/servers/" + server + "/channels/" + channel + "/messages", &who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    std::vector<std::string> out;
    for (const auto& m : r.body) out.push_back(m.value("content", ""));
    return out;
  }
  // The status is not checked here: an error body would show up as a mismatch in the caller's
  // comparison.
  json listed(const User& who) { return call("GET", path(), &who).body; }
};

TEST_F(ScheduledTest, PostListAndDeleteKeepToTheirAuthor) {
  // Two conversions at once: the spaces around the text are trimmed, and 09:30 at +01:00 comes
  // back as 08:30 UTC. The date is fixed, so it is accepted only while the manual clock reads
  // earlier than it by at most 365 days.
  auto r =
      call("POST", path(), &bob, {{"content", "  plus tard  "}, {"send_at", "2027-01-15T09:30:00+01:00"}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  EXPECT_EQ(r.body["content"], "plus tard");
  EXPECT_EQ(r.body["send_at"], "2027-01-15T08:30:00.000Z");  // the one format, in UTC
  std::string later = r.body["id"];
  // Written second but due first, which is what lets the list below tell ordering by `send_at`
  // from ordering by creation.
  std::string sooner = scheduled_id(bob, "bientôt", k_minute);
  scheduled_id(alice, "d'alice", k_minute);

  auto mine = listed(bob);
  ASSERT_EQ(mine.size(), 2u) << mine.dump();
  EXPECT_EQ(mine[0]["id"], sooner);  // by send_at, whatever the order of writing
  EXPECT_EQ(mine[1]["id"], later);
  EXPECT_EQ(listed(alice).size(), 1u);

  // Someone else's entry gets the same 404 as an unknown or malformed id, though alice owns the
  // server: ownership gives no hold over bob's scheduled messages. The list is read again
  // afterwards to show that none of the three attempts removed anything.
  auto refused = call("DELETE", "/scheduled/" + sooner, &alice);
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.body["error"], "Message programmé introuvable");
  EXPECT_EQ(call("DELETE", "/scheduled/" + id_to_string(next_id()), &bob).status, 404);
  EXPECT_EQ(call("DELETE", "/scheduled/pas-un-id", &bob).status, 404);
  EXPECT_EQ(listed(bob).size(), 2u);
  auto ok = call("DELETE", "/scheduled/" + sooner, &bob);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_EQ(ok.body, json({{"ok", true}}));
  EXPECT_EQ(listed(bob).size(), 1u);
  EXPECT_EQ(call("DELETE", "/scheduled/" + sooner, &bob).status, 404);

  // A deleted one is never sent; the others' are.
  clock.advance_ms(k_minute);
  // One minute on, both `sooner` and alice's message would be due; `later` still waits for its own
  // date. Only alice's text may therefore appear.
  app().run_frequent_tasks();
  EXPECT_EQ(contents(alice), std::vector<std::string>{"d'alice"});
}

// Each refusal is a 400 that stores nothing. The limits are tested from both sides: 0 ms ahead is
// refused and 1 ms passes; 365 days passes and one millisecond more is refused; 4000 characters
// pass and 4001 do not. Content made only of spaces counts as empty.
TEST_F(ScheduledTest, RefusesBadDatesAndContents) {
  struct Case {
    const char* label;
    json body;
    const char* error;  // null: only the status is checked
  };
  // The dates are computed once, when the array is built. The clock stays still until the loop has
  // posted them, so "now" is still exactly now when it is received.
  const Case cases[] = {
      {"now", {{"content", "x"}, {"send_at", at(0)}}, "La date d'envoi doit être dans le futur"},
      {"past", {{"content", "x"}, {"send_at", at(-k_minute)}}, "La date d'envoi doit être dans le futur"},
      {"over a year",
       {{"content", "x"}, {"send_at", at(365 * k_day + 1)}},
       "La date d'envoi doit être dans moins d'un an"},
      {"no offset", {{"content", "x"}, {"send_at", "2027-01-15T09:30:00"}}, nullptr},
      {"not a date", {{"content", "x"}, {"send_at", "demain"}}, nullptr},
      {"impossible day", {{"content", "x"}, {"send_at", "2027-02-30T09:30:00Z"}}, nullptr},
      {"a number", {{"content", "x"}, {"send_at", 1900000000000}}, nullptr},
      {"missing date", {{"content", "x"}}, nullptr},
      {"empty", {{"content", "   "}, {"send_at", at(k_minute)}}, "Le message est vide"},
      {"missing content", {{"send_at", at(k_minute)}}, "Le message est vide"},
      {"too long",
       {{"content", std::string(4001, 'a')}, {"send_at", at(k_minute)}},
       "Message trop long : 4001/4000 caractères"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = call("POST", path(), &bob, c.body);
    EXPECT_EQ(r.status, 400) << r.body.dump();
    // The inner braces matter: gtest's macros expand to an if/else of their own, which could
    // otherwise pair up with this `if`.
    if (c.error) {
      EXPECT_EQ(r.body["error"], c.error);
    }
  }
  // Checked before the accepted edges below, which do add rows.
  EXPECT_EQ(count("scheduled_messages"), 0);
  // The edges that pass: a year to the millisecond, and 4000 characters.
  EXPECT_EQ(schedule(bob, std::string(4000, 'a'), 365 * k_day).status, 201);
  // One millisecond is the smallest delay that still counts as the future.
  EXPECT_EQ(schedule(bob, "x", 1).status, 201);
}

// The right to post is checked when scheduling, not only when sending. The three refusals differ:
// 404 for someone outside the server, who is not told that the channel exists, 403 for a member in
// timeout, and a message of its own for an archived channel.
TEST_F(ScheduledTest, RefusesWhoCannotPostThereNow) {
  auto outsider = make_user("carol");
  EXPECT_EQ(schedule(outsider, "x", k_minute).status, 404);
  ASSERT_EQ(call("POST", "/servers/" + server + "/members/" + bob.id + "/timeout", &alice,
                 {{"duration_seconds", 600}})
                .status,
            200);
  auto muted = schedule(bob, "x", k_minute);
  EXPECT_EQ(muted.status, 403);
  EXPECT_EQ(muted.body["error"], "Vous êtes en sourdine dans ce serveur");
  // Dividing by 100 keeps the first digit of the status, so any 2xx is accepted.
  ASSERT_EQ(
      call("PATCH", "/servers/" + server + "/channels/" + channel + "/archive", &alice, {{"archived", true}})
              .status /
          100,
      2);
  // Alice posts here because bob is still in timeout: her refusal can only come from the archive.
  // It also shows that the owner is not exempt.
  EXPECT_EQ(schedule(alice, "x", k_minute).body["error"], "Ce canal est archivé");
  EXPECT_EQ(count("scheduled_messages"), 0);
}

// The limit counts pending entries per author: 99 rows plus one accepted request make 100, and the
// next is refused. Alice can still schedule, so bob's rows do not count against her.
TEST_F(ScheduledTest, AHundredPendingPerUserAtMost) {
  // Filling the table directly avoids 99 requests. The rows are due a day ahead, so they stay
  // pending throughout, and `?5` serves as both `send_at` and `created_at`, whose difference does
  // not matter here.
  ASSERT_TRUE(db->write([&](store::Conn& c) {
    for (int i = 0; i < 99; ++i)
      c.prepare(
           "INSERT INTO scheduled_messages (id, server_id, channel_id, author_id, content, send_at, "
           "created_at) "
           "VALUES (?1, ?2, ?3, ?4, 'x', ?5, ?5)")
          .bind(1, next_id())
          .bind(2, *parse_id(server))
          .bind(3, *parse_id(channel))
          .bind(4, *parse_id(bob.id))
          .bind(5, clock.now_ms() + k_day)
          .run();
    return true;
  }));
  EXPECT_EQ(schedule(bob, "le centième", k_minute).status, 201);
  auto r = schedule(bob, "un de trop", k_minute);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Limite de 100 messages programmés atteinte");
  EXPECT_EQ(schedule(alice, "les autres ne comptent pas", k_minute).status, 201);
}

TEST_F(ScheduledTest, SentOnceAtItsTimeAsANormalMessage) {
  std::string id = scheduled_id(bob, "à l'heure @everyone", 2 * k_minute);
  // One millisecond short of the due time: the pass must send nothing. The single millisecond
  // added below then makes it due, so a message goes out at its time and not only after it.
  clock.advance_ms(2 * k_minute - 1);
  app().run_frequent_tasks();
  EXPECT_TRUE(contents(alice).empty());
  EXPECT_EQ(count_of(hub, k_create), 0);

  clock.advance_ms(1);
  // Kept because the sent message must carry the moment of sending as `created_at`, not the moment
  // bob scheduled it two minutes earlier.
  auto due_at = clock.now_ms();
  app().run_frequent_tasks();
  // The pointer is null when no such event was published, hence the assertion before it is used.
  auto* created = hub.last(k_create);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(created->to.id, *parse_id(channel));
  const auto& m = created->data["message"];
  EXPECT_EQ(m["content"], "à l'heure @everyone");
  EXPECT_EQ(m["author_id"], bob.id);
  EXPECT_EQ(m["created_at"], iso8601(due_at));
  // The message gets an id of its own; the scheduled entry's id is not reused.
  EXPECT_NE(m["id"], id);
  EXPECT_EQ(m["mention_everyone"], false);  // bob does not hold the right to notify everyone
  // The event must look like that of a message posted by hand, without this extra field.
  EXPECT_FALSE(created->data.contains("pending_attachments"));
  EXPECT_EQ(contents(alice), std::vector<std::string>{"à l'heure @everyone"});
  EXPECT_EQ(listed(bob), json::array());

  // Three more chances to send it twice: a pass at the same instant, then a start-up pass a minute
  // later, with the count and the channel checked after both. Since the entry left the list once
  // sent, there is nothing for them to find.
  app().run_frequent_tasks();
  clock.advance_ms(k_minute);
  app().run_startup_tasks();
  EXPECT_EQ(count_of(hub, k_create), 1);
  EXPECT_EQ(contents(alice).size(), 1u);
}

// Rights are checked again at the due time. Four messages are accepted, then each loses its chance
// in its own way: author kicked, author in timeout, channel deleted, channel archived. A dropped
// message is removed for good, not kept for another try.
TEST_F(ScheduledTest, DroppedWhenTheAuthorMayNoLongerPostAndListedNowhere) {
  auto carol = make_user("carol"), dave = make_user("dave"), erin = make_user("erin");
  for (auto* u : {&carol, &dave, &erin}) join(*u, server);
  auto made =
      call("POST", "/servers/" + server + "/channels", &alice, {{"name", "brouillons"}, {"type", "text"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  std::string doomed = made.body["id"];
  made = call("POST", "/servers/" + server + "/channels", &alice, {{"name", "archives"}, {"type", "text"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  std::string archived = made.body["id"];

  // `ASSERT_EQ` needs a function returning void, so this one hands nothing back; a failure leaves
  // only the lambda, and the final checks would then show the missing entry.
  auto plan = [&](const User& who, const std::string& ch, const std::string& text) {
    auto r = call("POST", path(ch), &who, {{"content", text}, {"send_at", at(10 * k_minute)}});
    ASSERT_EQ(r.status, 201) << r.body.dump();
  };
  plan(bob, channel, "de bob, exclu");
  plan(carol, channel, "de carol, en sourdine");
  plan(dave, doomed, "de dave, canal supprimé");
  plan(erin, archived, "d'erin, canal archivé");
  // The control: erin also has a message in the archived channel, so her dropped one shows that
  // the decision is made for each entry and not for each author.
  plan(erin, channel, "d'erin, envoyé");

  ASSERT_EQ(call("POST", "/servers/" + server + "/members/" + bob.id + "/kick", &alice).status, 200);
  ASSERT_EQ(call("POST", "/servers/" + server + "/members/" + carol.id + "/timeout", &alice,
                 {{"duration_seconds", 3600}})
                .status,
            200);
  ASSERT_EQ(call("DELETE", "/servers/" + server + "/channels/" + doomed, &alice).status / 100, 2);
  ASSERT_EQ(
      call("PATCH", "/servers/" + server + "/channels/" + archived + "/archive", &alice, {{"archived", true}})
              .status /
          100,
      2);
  // Forgets what the set-up published, so the counts below concern only the dispatch.
  hub.events.clear();

  clock.advance_ms(10 * k_minute);
  // Calls the dispatcher itself, with no other periodic task around it.
  api::scheduled::dispatch_due(services(), clock.now_ms());
  EXPECT_EQ(contents(alice), std::vector<std::string>{"d'erin, envoyé"});
  EXPECT_EQ(count_of(hub, k_create), 1);
  // Zero rows means that the four dropped entries were deleted along with the one that was sent.
  EXPECT_EQ(count("scheduled_messages"), 0);
  EXPECT_EQ(listed(carol), json::array());
  // Once the timeout is over nothing comes back.
  clock.advance_ms(3600 * 1000);
  // By now 600 + 3600 = 4200 s have passed since carol's timeout of 3600 s began, so she may post
  // again. Her message still does not go out, because its row is gone.
  app().run_startup_tasks();
  EXPECT_EQ(count_of(hub, k_create), 1);
}

// Both threads may read the same due rows, so an entry has to be claimed by one pass alone. How
// the 20 are shared between the two is left open; only the total is fixed.
TEST_F(ScheduledTest, TwoPassesAtOnceSendEachMessageOnce) {
  for (int i = 0; i < 20; ++i) scheduled_id(bob, "m" + std::to_string(i), k_minute);
  clock.advance_ms(k_minute);
  std::atomic<int> sent{0};
  // Each pass adds its own result to an atomic total, which is read only after both joins. A
  // message sent by both passes would bring it above 20.
  auto pass = [&] { sent += api::scheduled::dispatch_due(services(), clock.now_ms()).sent; };
  std::thread a(pass), b(pass);
  a.join();
  b.join();
  EXPECT_EQ(sent.load(), 20);
  EXPECT_EQ(count("messages"), 20);
  EXPECT_EQ(count_of(hub, k_create), 20);
}

// The same race as above, made repeatable: the rows are read first, another pass serves them, and
// only then are they handed over.
TEST_F(ScheduledTest, APassWorkingFromRowsAnotherPassServedSendsNothing) {
  for (int i = 0; i < 3; ++i) scheduled_id(bob, "m" + std::to_string(i), k_minute);
  clock.advance_ms(k_minute);
  // What a second server read just before the first one sent them.
  auto stale = db->read([&](store::Conn& c) { return api::scheduled::due(c, clock.now_ms(), 100); });
  ASSERT_TRUE(stale);
  ASSERT_EQ(stale->size(), 3u);
  EXPECT_EQ(api::scheduled::dispatch_due(services(), clock.now_ms()).sent, 3);
  // `send_rows` starts from rows that no longer exist. It must notice this for each one and count
  // it neither as sent nor as dropped, so a sum of zero proves both.
  auto late = api::scheduled::send_rows(services(), *stale);
  EXPECT_EQ(late.sent + late.dropped, 0);
  EXPECT_EQ(count("messages"), 3);
  EXPECT_EQ(count_of(hub, k_create), 3);
}

TEST_F(ScheduledTest, DueWhileNoServerRanIsSentOnceAtStart) {
  scheduled_id(bob, "pendant la panne", 5 * k_minute);
  clock.advance_ms(10 * k_minute);  // the server was down past the due time

  // A second app with a hub of its own, working on this fixture's data: what it publishes is read
  // from `next.hub`, while `contents` still reads through the first app.
  test::Restarted next(*this);
  next.app->run_startup_tasks();
  auto* created = next.hub.last(k_create);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->data["message"]["content"], "pendant la panne");
  // The message was due at 5 minutes and the start comes at 10: it is dated by the start, when it
  // was really sent.
  EXPECT_EQ(created->data["message"]["created_at"], iso8601(clock.now_ms()));
  EXPECT_EQ(contents(alice), std::vector<std::string>{"pendant la panne"});

  // Neither this server nor a third one sends it again.
  app().run_startup_tasks();
  test::Restarted third(*this);
  third.app->run_startup_tasks();
  // The three hubs are added up because each records only its own app's events; a second send from
  // any of them would make 2.
  EXPECT_EQ(count_of(next.hub, k_create) + count_of(hub, k_create) + count_of(third.hub, k_create), 1);
  EXPECT_EQ(contents(alice).size(), 1u);
}

TEST_F(ScheduledTest, AnEphemeralMessageExpiredWhileNoServerRanGoesAtStart) {
  auto r = call("POST", "/servers/" + server + "/channels/" + channel + "/messages", &bob,
                {{"content", "éphémère"}, {"expires_at_seconds", 30}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  std::string id = r.body["id"];
  // One second past the 30 s lifetime, with no task run in the meantime, so the message is still
  // stored when the next server starts.
  clock.advance_ms(31 * 1000);

  test::Restarted next(*this);
  next.app->run_startup_tasks();
  // Start-up has to do both halves: tell the channel's readers that the message is gone, and
  // delete its row.
  auto* gone = next.hub.last(k_delete);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->data["message_id"], id);
  EXPECT_EQ(gone->to.kind, gateway::Audience::Kind::ChannelReaders);
  EXPECT_EQ(count("messages"), 0);
}

TEST(TestClock, TheRouteExistsOnlyForAServerWithAMovableClock) {
  // The ordinary harness leaves the test clock unset, and the route then answers 404 as if it did
  // not exist.
  test::Harness plain;
  auto absent = plain.call("POST", "/test/clock", nullptr, {{"advance_ms", 1000}});
  EXPECT_EQ(absent.status, 404);

  test::Harness h;
  OffsetClock movable;
  // The clock, the mailer and the services are declared before the app, so they are destroyed
  // after it; the app works through them for as long as it lives.
  api::NoMailer mailer;
  // A server started with the flag: its services hold the clock the route moves.
  api::Services services(h.services().config, *h.db, movable,
                         auth::SecretKey::from_bytes(std::string(32, 'k')), mailer, nullptr);
  services.test_clock = &movable;
  api::App app(services);
  // `h` only builds the request. It is handled by the second app, whose services carry the movable
  // clock.
  auto request = h.request("POST", "/test/clock", nullptr, {{"advance_ms", 365LL * k_day}});
  auto before = movable.now_ms();
  auto res = app.handle(request);
  ASSERT_EQ(res.status, 200) << res.body;
  auto now = parse_iso8601(json::parse(res.body)["now"].get<std::string>());
  ASSERT_TRUE(now);
  // Lower bounds only, so time that passes between the two readings does not fail the test. The
  // reply and the clock object are both checked: the route must move the very clock the services
  // use.
  EXPECT_GE(*now, before + 365LL * k_day);
  EXPECT_GE(movable.now_ms(), before + 365LL * k_day);
  // Refused values: a negative step, a number given as text, a fraction, a missing field, and a
  // step of 11 × 366 = 4026 days. The year accepted above shows that long steps as such are
  // allowed.
  for (const json& bad : {json{{"advance_ms", -1}}, json{{"advance_ms", "60000"}}, json{{"advance_ms", 1.5}},
                          json::object(), json{{"advance_ms", 11LL * 366 * k_day}}}) {
    request.body = bad.dump();
    EXPECT_EQ(app.handle(request).status, 400) << bad.dump();
  }
}

}  // namespace
