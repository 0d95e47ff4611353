/*
 * Checks the TDateTime calendar against fixed serials, rounding, errors, unit differences and log
 * text. It then checks the clock conversions between serials, std::tm and system_clock time
 * points. Most cases are tables run in loops, and ExpectParts adds the serial to each failure. The
 * time-point checks compare against localtime_r, so they hold in whatever zone runs the test.
 */
#include "platform/text/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/clock.h"

namespace talvex::text {
namespace {

void ExpectParts(const DateTimeParts& p, const DateTimeParts& e, TDateTime serial) {
  EXPECT_EQ(p.year, e.year) << serial;
  EXPECT_EQ(p.month, e.month) << serial;
  EXPECT_EQ(p.day, e.day) << serial;
  EXPECT_EQ(p.hour, e.hour) << serial;
  EXPECT_EQ(p.minute, e.minute) << serial;
  EXPECT_EQ(p.second, e.second) << serial;
  EXPECT_EQ(p.millisecond, e.millisecond) << serial;
}

TEST(DateTime, EncodeAndDecodeAtTheEdges) {
  const struct {
    DateTimeParts parts;
    TDateTime serial;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2},
      {{1900, 3, 1, 0, 0, 0, 0}, 61},
      {{2000, 2, 29, 0, 0, 0, 0}, 36585},
      {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // the day before, then the time forward
      {{1899, 12, 28, 18, 0, 0, 0}, -2.75},
      {{1899, 12, 30, 23, 59, 59, 999}, 86399999.0 / 86400000},
      {{1899, 12, 29, 23, 59, 59, 999}, -1 - 86399999.0 / 86400000},
      {{1, 1, 1, 0, 0, 0, 0}, -693593},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465 + 86399999.0 / 86400000},
  };
  // Serial 2 for 1 January 1900 counts 30 and 31 December as 0 and 1. Serial 61 for 1 March shows
  // that 1900 has no 29 February. -693593 and 2958465 are the first and last days allowed.
  for (const auto& c : cases) {
    const DateTimeParts& e = c.parts;
    EXPECT_DOUBLE_EQ(
        EncodeDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second, e.millisecond),
        c.serial);
    // The negative serials are decoded with the integer part as the day and the fraction as time
    // forward: -1 - 0.99999… is 29 December at 23:59:59.999.
    ExpectParts(DecodeDateTime(c.serial), e, c.serial);
  }
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 3, 5), 45356);
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  int y, m, d, h, mi, s, ms;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ((std::vector{y, m, d, h, mi, s, ms}), (std::vector{1899, 12, 29, 6, 0, 0, 0}));
}

TEST(DateTime, DecodeRoundsToTheMillisecond) {
  const TDateTime noon = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);
  // 0.0004 s is 0.4 ms, under half a millisecond, so it rounds down. 0.0006 s is 0.6 ms and rounds
  // up to 1.
  ExpectParts(DecodeDateTime(noon + 0.0004 / 86400), {2024, 3, 5, 12, 0, 0, 0}, noon);
  ExpectParts(DecodeDateTime(noon + 0.0006 / 86400), {2024, 3, 5, 12, 0, 0, 1}, noon);
  // Just under midnight rounds into the next day, never to 24:00:00.
  const TDateTime late = EncodeDate(2024, 2, 29) + 86399999.6 / 86400000;
  // 23:59:59.9996 on 29 February 2024 rounds past the day's end into 1 March.
  ExpectParts(DecodeDateTime(late), {2024, 3, 1, 0, 0, 0, 0}, late);
}

TEST(DateTime, InvalidPartsAndSerialsThrow) {
  const int dates[][3] = {{1900, 2, 29}, {2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                          {2024, 0, 1},  {0, 1, 1},     {10000, 1, 1}, {2024, 1, 0},
                          {-1, 1, 1},    {2024, 1, 32}};
  for (const auto& d : dates) {
    EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), DateError) << d[0] << "-" << d[1] << "-" << d[2];
  }
  const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000},
                          {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& t : times) EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), DateError);
  EXPECT_THROW(EncodeDateTime(2024, 2, 30, 0, 0, 0, 0), DateError);
  // -693594 and 2958466 are the days just outside years 1..9999.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e300, -693594.0, 2958466.0}) {
    EXPECT_THROW(DecodeDateTime(bad), DateError) << bad;
  }
  // Caught as the base ConvertError to show the family catch works, then the message text is
  // checked.
  try {
    EncodeDate(1900, 2, 29);
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
}

TEST(DateTime, BetweenCountsWholeUnitsEitherWay) {
  const struct {
    TDateTime a, b;
    std::int64_t ms, s, min, h, d;
  } cases[] = {
      {EncodeDateTime(2024, 3, 5, 7, 8, 9, 500), EncodeDateTime(2024, 3, 4, 7, 8, 10, 0),
       86399500, 86399, 1439, 23, 0},
      {EncodeDateTime(2024, 3, 4, 7, 8, 10, 0), EncodeDateTime(2024, 3, 5, 7, 8, 10, 0),
       86400000, 86400, 1440, 24, 1},
      // 29 Dec 1899 06:00 to 30 Dec 1899 06:00: one day, not the 1.5 the serials differ by
      {-1.25, 0.25, 86400000, 86400, 1440, 24, 1},
      {EncodeDate(2024, 2, 28), EncodeDate(2024, 3, 1), 2 * 86400000LL, 2 * 86400, 2 * 1440,
       48, 2},
      {EncodeDate(2023, 2, 28), EncodeDate(2023, 3, 1), 86400000, 86400, 1440, 24, 1},
      {EncodeTime(0, 0, 0, 999), 0, 999, 0, 0, 0, 0},
  };
  // In the first case the moments are 86399.5 seconds apart. So seconds truncate to 86399, minutes
  // to 1439, hours to 23 and days to 0. Only DaysBetween is also run with its arguments swapped.
  for (const auto& c : cases) {
    EXPECT_EQ(MillisecondsBetween(c.a, c.b), c.ms) << c.a << " " << c.b;
    EXPECT_EQ(SecondsBetween(c.a, c.b), c.s);
    EXPECT_EQ(MinutesBetween(c.a, c.b), c.min);
    EXPECT_EQ(HoursBetween(c.a, c.b), c.h);
    EXPECT_EQ(DaysBetween(c.a, c.b), c.d);
    EXPECT_EQ(DaysBetween(c.b, c.a), c.d);
  }
}

TEST(DateTime, CalendarFacts) {
  const int cases[][3] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29},
                          {2024, 4, 30}, {2024, 12, 31}, {2024, 1, 31}};
  for (const auto& c : cases) EXPECT_EQ(DaysInAMonth(c[0], c[1]), c[2]) << c[0] << "-" << c[1];
  EXPECT_THROW(DaysInAMonth(2024, 13), DateError);
  EXPECT_THROW(DaysInAMonth(0, 1), DateError);
  // 1900 and 2000 test the century rule: a year divisible by 100 is leap only when also divisible
  // by 400.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(DateTime, LogTextUsesEnglishMonthsAndTruncatesSeconds) {
  // 999 milliseconds still print as second 09, so seconds are cut, not rounded. Year 1 is padded
  // to four digits.
  EXPECT_EQ(DateTimeToLogText(EncodeDateTime(2024, 3, 5, 7, 8, 9, 999)), "05-Mar-2024 07:08:09");
  EXPECT_EQ(DateTimeToLogText(EncodeDateTime(1999, 12, 31, 23, 59, 59, 0)),
            "31-Dec-1999 23:59:59");
  EXPECT_EQ(DateTimeToLogText(-1.25), "29-Dec-1899 06:00:00");
  EXPECT_EQ(DateTimeToLogText(EncodeDate(1, 1, 1)), "01-Jan-0001 00:00:00");
}

TEST(Clock, TmAndTimePointConversions) {
  std::tm tm = TmFromDateTime(EncodeDateTime(2024, 3, 5, 7, 8, 9, 500));
  // std::tm counts years from 1900 and months from 0, so 2024 is 124 and March is 2. tm_yday 64 is
  // 31 + 29 + 4 days before 5 March.
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 5);
  EXPECT_EQ(tm.tm_hour, 7);
  EXPECT_EQ(tm.tm_min, 8);
  EXPECT_EQ(tm.tm_sec, 9);
  EXPECT_EQ(tm.tm_wday, 2);  // Tuesday
  EXPECT_EQ(tm.tm_yday, 64);
  EXPECT_EQ(TmFromDateTime(0).tm_wday, 6);  // 30 December 1899 was a Saturday
  EXPECT_EQ(TmFromDateTime(-1.25).tm_wday, 5);
  EXPECT_DOUBLE_EQ(DateTimeFromTm(tm, 500), EncodeDateTime(2024, 3, 5, 7, 8, 9, 500));
  tm.tm_sec = 60;  // a leap second
  // A leap second in tm_sec is taken as 59 rather than rolling into the next minute.
  EXPECT_DOUBLE_EQ(DateTimeFromTm(tm), EncodeDateTime(2024, 3, 5, 7, 8, 59, 0));
  tm.tm_mon = 12;
  EXPECT_THROW(DateTimeFromTm(tm), DateError);

  using namespace std::chrono;
  const system_clock::time_point tp = sys_days{2024y / 6 / 15} + 12h + 34min + 56s + 789ms;
  const TDateTime local = DateTimeFromTimePoint(tp);
  // A time point survives the trip to a local serial and back, milliseconds included.
  EXPECT_EQ(TimePointFromDateTime(local), tp);
  const std::time_t t = system_clock::to_time_t(tp);
  std::tm expected{};
  localtime_r(&t, &expected);
  EXPECT_DOUBLE_EQ(local, DateTimeFromTm(expected, 789));

  // The present: between two readings of the system clock, however long the machine took.
  const TDateTime before = DateTimeFromTimePoint(system_clock::now());
  const TDateTime now = Now();
  const TDateTime after = DateTimeFromTimePoint(system_clock::now());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace talvex::text
