// Reminders through the routes in-process, and their dispatcher driven with a manual clock: sent
// once at their time to the user's own sessions, also by a server started after the time passed,
// and dropped when the message can no longer be read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/reminders/dispatch.h"
#include "protocol/protocol.h"
#include "support/message_fixture.h"
#include "support/restarted.h"
#include "util/ids.h"
#include "util/time.h"

using namespace lw;
using nlohmann::json;

namespace {

// Stores reminders through the remind route, moves the fixture's manual clock, runs a dispatch
// pass by hand and then reads what the recording hub received. Time passing sends nothing by
// itself: a test has to advance the clock first and then start a pass. The reminders table is the
// pending state shared by routes and passes, so its row count shows what has been consumed. A
// restarted server records into a hub of its own, which is why the single-delivery check adds up
// several hubs. The final test needs neither server nor clock.
constexpr std::int64_t k_minute = 60 * 1000;
constexpr std::int64_t k_day = 24 * 60 * k_minute;
const std::string k_reminder(protocol::type::REMINDER);

// Counts events whoever they were addressed to, so a copy sent to the wrong user also raises the
// total.
int count_of(const test::RecordingHub& hub, const std::string& type) {
  int n = 0;
  for (const auto& e : hub.events) n += e.type == type;
  return n;
}

struct RemindersTest : test::MessageFixture {
  // Based on the manual clock, so offsets are exact to the millisecond and a negative one gives a
  // time in the past.
  std::string at(std::int64_t from_now_ms) const { return iso8601(clock.now_ms() + from_now_ms); }
  test::Reply remind(const User& who, const std::string& message, const json& when) {
    // The time is passed as raw JSON so that a test can also send a number or null.
    return call("POST", "/messages/" + message + "/remind", &who, {{"remind_at", when}});
  }
  void remind_in(const User& who, const std::string& message, std::int64_t from_now_ms) {
    auto r = remind(who, message, at(from_now_ms));
    // A fatal assertion in a helper returns from the helper only; the calling test carries on
    // after the failure is recorded.
    ASSERT_EQ(r.status, 201) << r.body.dump();
  }
};

TEST_F(RemindersTest, AnsweredWithItsIdAndTimeInUtc) {
  auto id = send(alice, "à revoir");
  auto r = remind(bob, id, "2027-01-15T09:30:00+01:00");
  ASSERT_EQ(r.status, 201) << r.body.dump();
  // 09:30 at +01:00 is 08:30 in UTC, and the reply adds milliseconds. The date has to lie less
  // than a year ahead of the fixture's clock, or the route would answer 400.
  EXPECT_EQ(r.body["remind_at"], "2027-01-15T08:30:00.000Z");
  EXPECT_TRUE(parse_id(r.body["id"].get<std::string>()));
  EXPECT_EQ(count("reminders"), 1);
}

TEST_F(RemindersTest, RefusesBadTimesAndMessagesTheUserCannotRead) {
  auto id = send(alice, "à revoir");
  struct Case {
    const char* label;
    json when;
    const char* error;  // null: only the status is checked
  };
  // The first and third entries sit right on the limits: a time equal to now is already refused,
  // and so is one a single millisecond beyond 365 days.
  const Case cases[] = {
      {"now", at(0), "La date du rappel doit être dans le futur"},
      {"past", at(-k_minute), "La date du rappel doit être dans le futur"},
      {"over a year", at(365 * k_day + 1), "La date du rappel doit être dans moins d'un an"},
      {"no offset", "2027-01-15T09:30:00", "Date de rappel invalide (format ISO 8601 attendu)"},
      {"not a date", "demain", "Date de rappel invalide (format ISO 8601 attendu)"},
      {"impossible day", "2027-02-30T09:30:00Z", nullptr},
      {"a number", 1900000000000, "Champ invalide : remind_at"},
      {"null", nullptr, "Champ invalide : remind_at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = remind(bob, id, c.when);
    EXPECT_EQ(r.status, 400) << r.body.dump();
    if (c.error) {
      EXPECT_EQ(r.body["error"], c.error);
    }
  }
  EXPECT_EQ(count("reminders"), 0);

  auto hidden = make_channel("privé");
  auto secret = send(alice, "secret", hidden);
  // Hidden only after the message is sent, so bob loses access to something that exists.
  hide(hidden);
  auto outsider = make_user("carol");
  // Four different causes share one status and one text: a channel hidden from bob, a user who
  // never joined the server, a fresh id that no message has, and a string that is not an id. The
  // answer therefore does not tell a caller whether the message exists.
  for (const auto& [who, message] : std::vector<std::pair<User, std::string>>{
           {bob, secret}, {outsider, id}, {bob, id_to_string(next_id())}, {bob, "pas-un-id"}}) {
    auto r = remind(who, message, at(k_minute));
    EXPECT_EQ(r.status, 404) << message;
    EXPECT_EQ(r.body["error"], "Message introuvable");
  }
  EXPECT_EQ(count("reminders"), 0);
  // The edges that pass: a year to the millisecond, and a millisecond ahead.
  remind_in(bob, id, 365 * k_day);
  remind_in(bob, id, 1);
}

TEST_F(RemindersTest, AHundredPendingPerUserAtMost) {
  auto id = send(alice, "à revoir");
  // Fills the table directly up to one short of the limit. ?4 is used twice, so created_at
  // receives the due time as well, which does not matter to the count.
  ASSERT_TRUE(db->write([&](store::Conn& c) {
    for (int i = 0; i < 99; ++i)
      c.prepare(
           "INSERT INTO reminders (id, user_id, message_id, remind_at, created_at) VALUES (?1, ?2, ?3, ?4, "
           "?4)")
          .bind(1, next_id())
          .bind(2, uid(bob))
          .bind(3, *parse_id(id))
          .bind(4, clock.now_ms() + k_day)
          .run();
    return true;
  }));
  // The 99 rows plus this one make 100, which is still accepted; the next request is the first one
  // refused.
  remind_in(bob, id, k_minute);
  auto r = remind(bob, id, at(k_minute));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Limite de 100 rappels atteinte");
  remind_in(alice, id, k_minute);  // the others' do not count
}

TEST_F(RemindersTest, SentOnceAtItsTimeToThatUserOnly) {
  const std::string long_text = std::string(150, 'a') + std::string(100, 'e') + "é";  // 251 characters
  auto id = send(alice, "court");
  auto longer = send(alice, long_text);
  remind_in(bob, id, 10 * k_minute);
  remind_in(alice, longer, 20 * k_minute);

  // One millisecond early nothing may go out. The following step of 1 ms makes the clock equal to
  // the due time, and equality already counts as due.
  clock.advance_ms(10 * k_minute - 1);
  app().run_frequent_tasks();
  EXPECT_EQ(count_of(hub, k_reminder), 0);

  clock.advance_ms(1);
  app().run_frequent_tasks();
  ASSERT_EQ(count_of(hub, k_reminder), 1);
  auto* sent = hub.last(k_reminder);
  EXPECT_EQ(sent->to.kind, gateway::Audience::Kind::User);
  EXPECT_EQ(sent->to.id, uid(bob));
  EXPECT_EQ(sent->data, (json{{"content", "court"}}));
  // Repeats both kinds of pass at the same instant: bob's reminder is used up, and alice's is not
  // due for another ten minutes.
  app().run_frequent_tasks();
  app().run_startup_tasks();
  EXPECT_EQ(count_of(hub, k_reminder), 1);

  // The clock now stands 20 minutes after the start, exactly when alice's reminder is due.
  clock.advance_ms(10 * k_minute);
  app().run_frequent_tasks();
  ASSERT_EQ(count_of(hub, k_reminder), 2);
  sent = hub.last(k_reminder);
  EXPECT_EQ(sent->to.id, uid(alice));
  // The excerpt is the first 200 characters: 150 times 'a', then 50 times 'e'. substr counts
  // bytes, which gives the same cut here because the only two-byte character comes last.
  EXPECT_EQ(sent->data["content"], long_text.substr(0, 200));
  EXPECT_EQ(count("reminders"), 0);
}

TEST_F(RemindersTest, DueWhileNoServerRanIsSentOnceAtStart) {
  auto id = send(alice, "pendant la panne");
  remind_in(bob, id, 5 * k_minute);
  clock.advance_ms(10 * k_minute);  // the server was down past the due time

  // The new server works on the fixture's stored data, which is how it finds a reminder it never
  // accepted itself.
  test::Restarted next(*this);
  next.app->run_startup_tasks();
  ASSERT_EQ(count_of(next.hub, k_reminder), 1);
  EXPECT_EQ(next.hub.last(k_reminder)->to.id, uid(bob));
  EXPECT_EQ(next.hub.last(k_reminder)->data, (json{{"content", "pendant la panne"}}));

  // Neither this server nor a third one sends it again.
  app().run_startup_tasks();
  test::Restarted third(*this);
  third.app->run_startup_tasks();
  // The sum over the three hubs must be exactly one; checking each hub alone could miss a second
  // delivery made elsewhere.
  EXPECT_EQ(count_of(next.hub, k_reminder) + count_of(hub, k_reminder) + count_of(third.hub, k_reminder), 1);
}

TEST_F(RemindersTest, DroppedWhenTheMessageIsGoneOrNoLongerReadable) {
  auto hidden = make_channel("privé");
  auto deleted = send(alice, "effacé");
  auto secret = send(alice, "bientôt caché", hidden);
  auto kept = send(alice, "gardé");
  // The reminders have to be set while bob can still read all three messages, since the route
  // answers 404 afterwards.
  remind_in(bob, deleted, k_minute);
  remind_in(bob, secret, k_minute);
  remind_in(bob, kept, k_minute);
  ASSERT_EQ(call("DELETE", messages_path() + "/" + deleted, &alice).status, 200);
  hide(hidden);

  clock.advance_ms(k_minute);
  // Called directly because the test needs the tallies of the pass as well as the events.
  auto done = api::reminders::dispatch_due(services(), clock.now_ms());
  EXPECT_EQ(done.sent, 1);
  EXPECT_EQ(done.dropped, 1);  // the deleted one took its reminder with it
  ASSERT_EQ(count_of(hub, k_reminder), 1);
  EXPECT_EQ(hub.last(k_reminder)->data, (json{{"content", "gardé"}}));
  // A dropped reminder is removed like a sent one, so later passes do not meet it again.
  EXPECT_EQ(count("reminders"), 0);
}

TEST_F(RemindersTest, APassWorkingFromRowsAnotherPassServedSendsNothing) {
  auto id = send(alice, "une fois");
  // The same user may set several reminders on one message for the same instant; each is a row and
  // each is sent.
  for (int i = 0; i < 3; ++i) remind_in(bob, id, k_minute);
  clock.advance_ms(k_minute);
  // What a second server read just before the first one sent them.
  auto stale = db->read([&](store::Conn& c) { return api::reminders::due(c, clock.now_ms(), 100); });
  ASSERT_TRUE(stale);
  ASSERT_EQ(stale->size(), 3u);
  EXPECT_EQ(api::reminders::dispatch_due(services(), clock.now_ms()).sent, 3);
  // The three rows in the list are already gone from the table. Sending has to notice that for
  // each row instead of relying on the list, and such a row counts neither as sent nor as dropped.
  auto late = api::reminders::send_rows(services(), *stale);
  EXPECT_EQ(late.sent + late.dropped, 0);
  EXPECT_EQ(count_of(hub, k_reminder), 3);
}

TEST(ReminderExcerpt, CutsAfterTheGivenNumberOfCharacters) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // Covers a limit above, below and equal to the length, and zero. "éèà" cut to 2 keeps four bytes
  // and "a😀b" cut to 2 keeps five, so a cut counted in bytes would split a character.
  const Case cases[] = {
      {"abc", 200, "abc"}, {"abc", 2, "ab"},
      {"éèà", 2, "éè"},  // two-byte characters count once
      {"a😀b", 2, "a😀"},  // so do four-byte ones
      {"é", 0, ""},        {std::string(200, 'x'), 200, std::string(200, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(api::reminders::cut_to(c.text, c.max), c.expected) << c.text;
}

}  // namespace
