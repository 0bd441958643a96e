// Routes declare what they need; the router finds the one route a request means.
#include <gtest/gtest.h>

#include <stdexcept>

#include "api/app.h"
#include "api/router.h"

namespace lw::api {
namespace {

// Registers patterns on a fresh router, matches methods and paths against them, and checks the
// route found and the parameters captured. This stub serves as the handler of the routes written
// out here; the tests never call it, since they look at the choice of route and not at its answer.
// A match carries a route pointer that is null on failure, along with a flag saying whether the
// path exists under another method. Captured parameters pass into Args, which handlers read by
// name, and the match as a whole decides the body limit.
Expected<Response> answer(const Request&, Services&, const Args&) { return Response::no_content(); }

TEST(Router, NamesTheSegmentsItCaptures) {
  Router r;
  r.add({"DELETE", "/servers/{id}/categories/{categoryId}", answer});
  auto m = r.match("DELETE", "/servers/12/categories/34");
  ASSERT_NE(m.route, nullptr);
  Args args;
  // Only the parameters are filled in, so no caller is set and asking for one must throw.
  args.params = m.params;
  EXPECT_EQ(args.param("id"), "12");
  EXPECT_EQ(args.param("categoryId"), "34");
  // A name the pattern does not capture is a programming mistake, reported by an exception instead
  // of an empty value.
  EXPECT_THROW(args.param("channelId"), std::logic_error);
  // A route that declares no session hands out no caller.
  EXPECT_THROW(args.caller(), std::logic_error);
}

TEST(Router, ARouteRegisteredTwiceIsRefusedAtStart) {
  Router r;
  r.add({"GET", "/servers/{id}/roles", answer});
  // Both patterns accept exactly the same paths, so the name of a capture cannot make a route
  // distinct. A different method or one more segment does, as the next two lines show.
  EXPECT_THROW(r.add({"GET", "/servers/{serverId}/roles", answer}), std::logic_error)
      << "same shape, other name";
  EXPECT_NO_THROW(r.add({"POST", "/servers/{id}/roles", answer}));
  EXPECT_NO_THROW(r.add({"GET", "/servers/{id}/roles/{roleId}", answer}));
  // The whole server's list, as the pipeline builds it, holds no such pair.
  EXPECT_NO_THROW({
    Router all;
    register_features(all);
  });
}

TEST(Router, LiteralSegmentsWinWhateverTheRegistrationOrder) {
  struct Case {
    const char* method;
    const char* path;
    const char* pattern;
  };
  // "/servers/join/invites" fits both POST patterns, each with one capture. The leftmost
  // difference decides: the literal "join" beats {id}, although the other pattern has its literal
  // at the end.
  const Case cases[] = {
      {"POST", "/servers/join/invites", "/servers/join/{code}"},
      {"POST", "/servers/join/abc", "/servers/join/{code}"},
      {"POST", "/servers/12/invites", "/servers/{id}/invites"},
      {"PATCH", "/servers/12/channels/reorder", "/servers/{id}/channels/reorder"},
      {"PATCH", "/servers/12/channels/34", "/servers/{id}/channels/{channelId}"},
  };
  const Route routes[] = {{"POST", "/servers/join/{code}", answer},
                          {"POST", "/servers/{id}/invites", answer},
                          {"PATCH", "/servers/{id}/channels/{channelId}", answer},
                          {"PATCH", "/servers/{id}/channels/reorder", answer}};
  // The second round registers the four routes from last to first (i = 0 takes index 3), so a
  // router that simply kept the first fit would fail one of the rounds.
  for (bool reversed : {false, true}) {
    Router r;
    for (std::size_t i = 0; i < std::size(routes); ++i)
      r.add(routes[reversed ? std::size(routes) - 1 - i : i]);
    for (const auto& c : cases) {
      auto m = r.match(c.method, c.path);
      ASSERT_NE(m.route, nullptr) << c.path;
      EXPECT_EQ(m.route->pattern, c.pattern) << c.path << (reversed ? " (reversed)" : "");
    }
  }
}

TEST(Router, TellsAPathKnownUnderAnotherMethodFromAnUnknownOne) {
  Router r;
  r.add({"GET", "/servers", answer});
  auto other_method = r.match("DELETE", "/servers");
  EXPECT_EQ(other_method.route, nullptr);
  // The flag lets a caller of the router answer a wrong method differently from an unknown path.
  EXPECT_TRUE(other_method.path_known);
  auto unknown = r.match("GET", "/nothing");
  EXPECT_EQ(unknown.route, nullptr);
  EXPECT_FALSE(unknown.path_known);
}

TEST(Router, EachPathParameterIsDecodedOnceAfterSplitting) {
  Router r;
  r.add({"PUT", "/messages/{messageId}/reactions/{emoji}", answer});
  r.add({"GET", "/static/name", answer});
  struct Case {
    const char* path;
    const char* emoji;  // null: no route matches
  };
  // An encoded slash stays inside its segment because splitting comes before decoding, while a
  // plain one makes a segment too many. A broken escape, "%zz" or the cut-off "%4", makes the
  // whole match fail instead of passing through as text.
  const Case cases[] = {
      {"/messages/1/reactions/%F0%9F%91%8D", "\xF0\x9F\x91\x8D"},  // 👍
      {"/messages/1/reactions/a%2Fb", "a/b"},                      // not a further segment
      {"/messages/1/reactions/%3Aforge%3A", ":forge:"},
      {"/messages/1/reactions/100%2525", "100%25"},  // once, not twice
      {"/messages/1/reactions/plain", "plain"},
      {"/messages/1/reactions/a+b", "a+b"},  // "+" is a space only in queries
      {"/messages/1/reactions/%zz", nullptr},
      {"/messages/1/reactions/%4", nullptr},
      {"/messages/1/reactions/a/b", nullptr},
  };
  for (const auto& c : cases) {
    auto m = r.match("PUT", c.path);
    if (!c.emoji) {
      EXPECT_EQ(m.route, nullptr) << c.path;
      // Without a route there are no parameters to look at.
      continue;
    }
    ASSERT_NE(m.route, nullptr) << c.path;
    Args args;
    args.params = m.params;
    EXPECT_EQ(args.param("emoji"), c.emoji) << c.path;
    EXPECT_EQ(args.param("messageId"), "1") << c.path;
  }
  // Literal segments are compared as sent.
  EXPECT_EQ(r.match("GET", "/static/%6Eame").route, nullptr);
}

TEST(Router, TheBodyLimitIsTheMatchedRoutes) {
  Router r;
  // The last value is this route's own limit, 50 MiB; the route below leaves it out and gets the
  // JSON default.
  r.add({"POST", "/uploads", answer, Session::Required, Work::Light, 50 * 1024 * 1024});
  r.add({"POST", "/servers", answer});
  Dispatch upload{true, r.match("POST", "/uploads")};
  Dispatch plain{true, r.match("POST", "/servers")};
  Dispatch unknown{true, r.match("POST", "/nothing")};
  EXPECT_EQ(App::body_limit(upload), 50u * 1024 * 1024);
  EXPECT_EQ(App::body_limit(plain), k_json_body_limit);
  // With no route matched there is no declared limit to read, so the null pointer has to lead to
  // the default.
  EXPECT_EQ(App::body_limit(unknown), k_json_body_limit);
}

}  // namespace
}  // namespace lw::api
