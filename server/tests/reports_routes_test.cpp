// Reports and translation requests on a message: stored once per open report, refused alike for a
// message that does not exist and one the caller may not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/message_fixture.h"
#include "util/ids.h"

using namespace lw;
using nlohmann::json;

namespace {

// Posts reports and translation requests through the fixture, then compares whole rows read back
// from message_reports. A stored report holds the reason, the trimmed comment and a copy of the
// message's text, so it can still be read once the message is deleted. Its status decides whether
// the same user may report again: an open one leads to a 409, a resolved one does not. Both
// actions need a message the caller can read, and translation then ends in a 503.
struct ReportsTest : test::MessageFixture {
  test::Reply report(const User& who, const std::string& message, const json& body) {
    return call("POST", "/messages/" + message + "/report", &who, body);
  }
  // reason|comment|content of every stored report, in the order written.
  std::vector<std::string> stored_reports() {
    // Each line ends with the status as well, and a missing value is spelled NULL, which tells it
    // apart from an empty string: "nsfw|NULL|message 2|open".
    std::vector<std::string> out;
    EXPECT_TRUE(db->read([&](store::Conn& c) {
      auto s = c.prepare("SELECT reason, comment, content, status FROM message_reports ORDER BY id");
      while (s.step())
        out.push_back(s.text(0) + "|" + s.opt_text(1).value_or("NULL") + "|" +
                      s.opt_text(2).value_or("NULL") + "|" + s.text(3));
      return true;
    }));
    return out;
  }
};

TEST_F(ReportsTest, EachReasonIsStoredWithItsCommentTrimmed) {
  struct Case {
    json body;
    const char* stored;
  };
  // Accepted only if the limit is counted in characters; counted in bytes this comment would be
  // one over.
  const std::string longest = std::string(499, 'x') + "é";  // 500 characters, 501 bytes
  // A comment made of blanks is trimmed to nothing and stored as NULL. The null in the last entry
  // marks the row whose expected text is built from the long comment in the loop.
  const Case cases[] = {
      {{{"reason", "spam"}}, "spam|NULL"},
      {{{"reason", "harassment"}, {"comment", "  il insiste  "}}, "harassment|il insiste"},
      {{{"reason", "nsfw"}, {"comment", "   "}}, "nsfw|NULL"},
      {{{"reason", "other"}, {"comment", longest}}, nullptr},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // Every case gets a message of its own, since a second open report by bob on the same one
    // would be refused. The size of the expected list numbers them from 0.
    auto id = send(alice, "message " + std::to_string(expected.size()));
    auto r = report(bob, id, c.body);
    ASSERT_EQ(r.status, 201) << r.body.dump();
    EXPECT_EQ(r.body, (json{{"ok", true}}));
    // The argument is built before the list grows, so the number matches the one just sent: the
    // first case expects "spam|NULL|message 0|open".
    expected.push_back((c.stored ? std::string(c.stored) : "other|" + longest) + "|message " +
                       std::to_string(expected.size()) + "|open");
  }
  EXPECT_EQ(stored_reports(), expected);
}

TEST_F(ReportsTest, RefusesBadReasonsAndLongComments) {
  auto id = send(alice, "signalé");
  // Reasons are matched by exact case and must be strings from the known set. The 501-character
  // comment is one over the limit, and a comment of the wrong type is refused even with a valid
  // reason.
  const json bodies[] = {
      json::object(),
      {{"reason", "SPAM"}},
      {{"reason", "insulte"}},
      {{"reason", ""}},
      {{"reason", 1}},
      {{"reason", nullptr}},
      {{"reason", "other"}, {"comment", std::string(501, 'x')}},
      {{"reason", "other"}, {"comment", 42}},
  };
  for (const auto& body : bodies) {
    auto r = report(bob, id, body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_TRUE(r.body["error"].is_string()) << body.dump();
  }
  EXPECT_EQ(report(bob, id, {{"reason", "other"}, {"comment", std::string(501, 'x')}}).body["error"],
            "Champ trop long : comment (500 caractères au plus)");
  // The body is valid, so the refusal comes from alice being the message's sender.
  auto own = report(alice, id, {{"reason", "spam"}});
  EXPECT_EQ(own.status, 400);
  EXPECT_EQ(own.body["error"], "Vous ne pouvez pas signaler votre propre message");
  EXPECT_EQ(count("message_reports"), 0);
}

TEST_F(ReportsTest, OneOpenReportPerUserAndMessage) {
  auto id = send(alice, "signalé");
  ASSERT_EQ(report(bob, id, {{"reason", "spam"}}).status, 201);
  auto again = report(bob, id, {{"reason", "other"}, {"comment", "encore"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["error"], "Vous avez déjà signalé ce message");
  auto carol = make_user("carol");
  // Without joining, carol could not read the message and would get a 404.
  join(carol, server);
  EXPECT_EQ(report(carol, id, {{"reason", "spam"}}).status, 201) << "another member may report it too";
  // Once a moderator has dealt with it, the same member may report the message again.
  sql("UPDATE message_reports SET status = 'resolved'");
  EXPECT_EQ(report(bob, id, {{"reason", "harassment"}}).status, 201);
  // Two resolved rows, bob's and carol's, plus bob's new open one: resolved reports are kept.
  EXPECT_EQ(count("message_reports"), 3);

  // The report outlives the message, with what it said.
  ASSERT_EQ(call("DELETE", messages_path() + "/" + id, &alice).status, 200);
  // The last row is bob's second report, whose text can no longer come from the deleted message.
  EXPECT_EQ(stored_reports().back(), "harassment|NULL|signalé|open");
}

TEST_F(ReportsTest, TranslationIsUnavailableForAReadableMessage) {
  auto id = send(alice, "bonjour");
  // Bob can read the message and the body is complete, so the 503 speaks of the service and not of
  // the request.
  auto r = call("POST", "/messages/" + id + "/translate", &bob, {{"target_lang", "fr"}});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body,
            (json{{"error", "Traduction indisponible : aucun service de traduction n'est configuré"}}));
}

TEST_F(ReportsTest, AMessageTheCallerCannotReadIsNotFoundForBoth) {
  auto hidden = make_channel("privé");
  auto secret = send(alice, "secret", hidden);
  auto open = send(alice, "public");
  hide(hidden);
  auto outsider = make_user("carol");
  const std::vector<std::pair<User, std::string>> cases = {
      {bob, secret}, {outsider, open}, {bob, id_to_string(next_id())}, {bob, "pas-un-id"}};
  for (const auto& [who, message] : cases) {
    // One body carries the fields of both actions, so a 404 cannot be confused with a complaint
    // about a missing field.
    for (const char* action : {"report", "translate"}) {
      auto r = call("POST", "/messages/" + message + "/" + action, &who,
                    {{"reason", "spam"}, {"target_lang", "fr"}});
      EXPECT_EQ(r.status, 404) << action << " " << message;
      EXPECT_EQ(r.body["error"], "Message introuvable") << action << " " << message;
    }
  }
  EXPECT_EQ(count("message_reports"), 0);
  // The message and the body are fine for a member; only the session is absent, and that alone
  // gives 401.
  EXPECT_EQ(call("POST", "/messages/" + open + "/report", nullptr, {{"reason", "spam"}}).status, 401);
}

}  // namespace
