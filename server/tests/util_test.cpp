/*
 * Checks JSON output, id layout and time conversion against independent references where there are
 * some. JSON text is written into a string and read back with nlohmann's parser, so values are
 * compared and not their spelling. Times are formatted and compared with gmtime_r, then fixed
 * texts are parsed back to milliseconds. The id test changes the process-wide node number, which
 * stays at its last setting for whatever runs later in the same process.
 */
#include <ctime>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/ids.h"
#include "util/json_writer.h"
#include "util/time.h"

namespace lw {
namespace {

using nlohmann::json;

TEST(JsonWriter, StringsReadBackAsWritten) {
  const std::string cases[] = {"",
                               "plain",
                               "quote \" and back\\slash",
                               "lines\nand\ttabs\r\b\f",
                               std::string("nul \0 and \x01\x1f\x7f", 16),
                               "</script> / é 😀 \xE2\x80\xAE",
                               "\xF4\x8F\xBF\xBF"};
  for (const auto& text : cases) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(json::parse(out).get<std::string>(), text) << out;
  }
}

// Each byte that cannot belong to a valid sequence gets its own U+FFFD, so a three-byte surrogate
// gives three. Valid bytes in between survive: in E2 28 A1 the 28 comes out as "(".
TEST(JsonWriter, BadUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* in;
    const char* expected;
  } cases[] = {
      {"a\xC3", "a\xEF\xBF\xBD"},                                                // cut short at the end
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},                // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD"},
  };
  for (auto c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(json::parse(out).get<std::string>(), c.expected) << out;
  }
}

TEST(JsonWriter, NestedContainersGetTheirCommas) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  // Closing the empty inner array must leave the outer object knowing that it already has members,
  // or the comma before "c" would be missing and the parse would throw.
  w.begin_object().key("a").number(-7).key("b").begin_array().end_array().key("c").null().end_object();
  w.begin_object().end_object();
  w.boolean(true).string_or_null(std::nullopt).string_or_null(std::string("x")).raw(R"({"r":1})");
  w.end_array();
  EXPECT_EQ(json::parse(out), json::parse(R"([{"a":-7,"b":[],"c":null},{},true,null,"x",{"r":1}])"));
}

// The low 12 bits of an id are a counter and the 10 above them the node, hence the shift by 12 and
// the mask 1023. Ids have to keep rising even when the counter runs out within a millisecond.
TEST(Ids, ServersSharingADatabaseWriteTheirNumberIntoEveryId) {
  set_id_node(37);
  std::int64_t last = 0;
  for (int i = 0; i < 10'000; ++i) {  // more than the 4 096 a millisecond holds
    auto id = next_id();
    EXPECT_GT(id, last);
    EXPECT_EQ((id >> 12) & 1023, 37);
    last = id;
  }
  set_id_node(38);
  EXPECT_EQ((next_id() >> 12) & 1023, 38);
}

TEST(Time, Iso8601MatchesTheCalendar) {
  // Against the C library's own calendar, across leap days, centuries and the end of years.
  const std::int64_t days[] = {0,     59,    60,    365,   10956, 11016,  11017,
                               11322, 11323, 20819, 47541, 47540, 2932896};
  for (auto d : days) {
    for (std::int64_t ms : {0LL, 1LL, 86'399'999LL, 45'296'789LL}) {
      const std::int64_t t = d * 86'400'000 + ms;
      std::time_t secs = static_cast<std::time_t>(t / 1000);
      std::tm tm{};
      gmtime_r(&secs, &tm);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(t % 1000));
      EXPECT_EQ(iso8601(t), buf) << t;
    }
  }
  EXPECT_EQ(iso8601(1'797'333'753'123), "2026-12-15T11:22:33.123Z");
}

}  // namespace
}  // namespace lw

TEST(Time, Iso8601ParserReadsOffsetsAndRefusesAnythingLoose) {
  const std::int64_t base = 1'797'678'896'000;  // 2026-12-19T11:14:56.000Z
  // Pins the base value first, because most accepted rows below are expressed relative to it.
  ASSERT_EQ(lw::iso8601(base), "2026-12-19T11:14:56.000Z");
  struct Case {
    const char* text;
    // An empty optional means refused, which must stay distinct from the valid result 0 for
    // 1970-01-01. Offsets are subtracted, so 00:14:56+13:00 falls on the previous day in UTC, and
    // fraction digits past the third are cut off.
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"2026-12-19T11:14:56Z", base},
      {"2026-12-19T11:14:56.000Z", base},
      {"2026-12-19T11:14:56.5Z", base + 500},
      {"2026-12-19T11:14:56.123456789Z", base + 123},
      {"2026-12-19T12:14:56+01:00", base},
      {"2026-12-19T06:44:56-04:30", base},
      {"2026-12-20T00:14:56+13:00", base},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-19T11:14:56", std::nullopt},    // no offset: whose local time?
      {"2026-12-19 11:14:56Z", std::nullopt},   // space for T
      {"2026-12-19T11:14Z", std::nullopt},      // seconds missing
      {"2026-12-19T11:14:56.Z", std::nullopt},  // empty fraction
      {"2026-12-19T11:14:56.1234567890Z", std::nullopt},
      {"2026-12-19T11:14:56+0100", std::nullopt},  // offset without its colon
      {"2026-12-19T11:14:56+24:00", std::nullopt},
      {"2026-12-19T11:14:56Zjunk", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},  // not a leap year
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-12-19T24:00:00Z", std::nullopt},
      {"2026-12-19T11:60:00Z", std::nullopt},
      {"2026-12-19T11:14:60Z", std::nullopt},
      {"+2026-12-19T11:14:56Z", std::nullopt},
      {"2026-1a-19T11:14:56Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lw::parse_iso8601(c.text), c.want) << c.text;
}
