/*
 * Converts between Unix milliseconds and ISO 8601 text in UTC, and reads the system clock. Both
 * directions do their own calendar arithmetic on 400-year cycles of 146,097 days, with years that
 * start in March so that the leap day comes last. They use no time zone data and no shared state.
 * Parsing checks each field before computing with it.
 */
#include "util/time.h"

#include <chrono>

namespace lw {

std::int64_t SystemClock::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // January and February count as the end of the year before.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round toward zero and leave yoe
  // negative.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the year from 1 March, which is 0; the fraction reproduces the pattern of 31- and
  // 30-day months.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Shifts the origin from 0000-03-01 to 1970-01-01. For that date era is 4, yoe 369 and doy 306,
  // so doe is 135080 and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

int days_in_month(std::int64_t y, std::int64_t m) {
  static const int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // m indexes the table, so it must be from 1 to 12; the parser checks the month before it calls
  // this.
  return m == 2 && leap ? 29 : k_days[m - 1];
}

}  // namespace

std::optional<std::int64_t> parse_iso8601(std::string_view t) {
  std::size_t at = 0;
  // `width` digits exactly, read as a number.
  auto digits = [&](int width) -> std::optional<std::int64_t> {
    // Checked once for the whole width, so the loop can read without testing the end again.
    if (at + static_cast<std::size_t>(width) > t.size()) return std::nullopt;
    std::int64_t v = 0;
    for (int k = 0; k < width; ++k) {
      char c = t[at++];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  auto literal = [&](char c) {
    if (at >= t.size() || t[at] != c) return false;
    ++at;
    return true;
  };
  auto year = digits(4);
  if (!year || !literal('-')) return std::nullopt;
  auto month = digits(2);
  if (!month || *month < 1 || *month > 12 || !literal('-')) return std::nullopt;
  auto day = digits(2);
  if (!day || *day < 1 || *day > days_in_month(*year, *month) || !literal('T')) return std::nullopt;
  auto hour = digits(2);
  if (!hour || *hour > 23 || !literal(':')) return std::nullopt;
  auto minute = digits(2);
  if (!minute || *minute > 59 || !literal(':')) return std::nullopt;
  auto second = digits(2);
  // A leap second, written as 60, is refused.
  if (!second || *second > 59) return std::nullopt;
  std::int64_t ms = 0;
  if (literal('.')) {
    int n = 0;
    for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++n)
      if (n < 3) ms = ms * 10 + (t[at] - '0');
    // n counts all the digits, including those past the third that were not added to ms. A point
    // with no digit after it is refused.
    if (n == 0 || n > 9) return std::nullopt;
    // Scales short fractions to milliseconds: ".5" reads as 5 and becomes 500.
    for (; n < 3; ++n) ms *= 10;
  }
  std::int64_t offset_min = 0;
  if (!literal('Z')) {
    if (at >= t.size() || (t[at] != '+' && t[at] != '-')) return std::nullopt;
    const int sign = t[at++] == '-' ? -1 : 1;
    auto oh = digits(2);
    if (!oh || *oh > 23 || !literal(':')) return std::nullopt;
    auto om = digits(2);
    if (!om || *om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" is -330. Subtracted below, "+02:00"
    // turns 01:00 local into 23:00 UTC of the day before.
    offset_min = sign * (*oh * 60 + *om);
  }
  if (at != t.size()) return std::nullopt;
  const std::int64_t local =
      ((days_from_civil(*year, *month, *day) * 24 + *hour) * 60 + *minute) * 60 + *second;
  return (local - offset_min * 60) * 1000 + ms;
}

std::string iso8601(std::int64_t unix_ms) {
  // Civil date from a day count (proleptic Gregorian), without the C library's locked time-zone
  // path: pages of messages write several of these per row.
  std::int64_t days = unix_ms / 86'400'000, ms = unix_ms % 86'400'000;
  // Division rounds toward zero, so times before 1970 need a step down: -1 becomes day -1 with
  // 86,399,999 ms, which is 1969-12-31T23:59:59.999Z.
  if (ms < 0) {
    ms += 86'400'000;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
  // year does not spill into the next.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 9 is December and 10 is January, which already belongs to
  // the next civil year.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char buf[32];
  auto put = [&buf](int at, std::int64_t v, int width) {
    // Fills from the right and pads with zeros: 7 in width 2 gives "07". Only the low digits are
    // written, so the year has to lie between 0 and 9999.
    for (int k = width - 1; k >= 0; --k, v /= 10) buf[at + k] = static_cast<char>('0' + v % 10);
  };
  put(0, year, 4);
  buf[4] = '-';
  put(5, month, 2);
  buf[7] = '-';
  put(8, day, 2);
  buf[10] = 'T';
  put(11, ms / 3'600'000, 2);
  buf[13] = ':';
  put(14, ms / 60'000 % 60, 2);
  buf[16] = ':';
  put(17, ms / 1000 % 60, 2);
  buf[19] = '.';
  put(20, ms % 1000, 3);
  buf[23] = 'Z';
  return std::string(buf, 24);
}

}  // namespace lw
