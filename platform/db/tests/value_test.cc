/*
 * Tests the timestamp text conversion and Value's reads. ParseTimestamp and FormatTimestamp are
 * checked in both directions against serial day numbers, where the whole part counts days and the
 * fraction is the time of day. Value's As* reads are then checked for null, for conversions
 * between kinds, and for the conversions that must throw DbError.
 */
#include "platform/db/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/db/errors.h"
#include "platform/db/timestamp_text.h"

namespace talvex::db {
namespace {

TEST(TimestampText, ConvertsBetweenIsoTextAndSerials) {
  struct Case {
    const char* text;
    double serial;
  };
  // Each case is checked both ways, so text and serial must be exact inverses: 2020-02-29 06:00 is
  // day 43890 plus 6/24, which is 43890.25.
  const Case cases[] = {
      {"1899-12-30 00:00:00", 0},
      {"1970-01-01 00:00:00", 25569},
      {"2020-02-29 06:00:00", 43890.25},
      {"1899-12-29 06:00:00", -1.25},  // before the epoch the fraction still counts forward
      {"1800-01-01 12:00:00", -36522.5},
      {"2024-05-17 23:59:59.500", 45429 + (86399.5 / 86400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = internal::ParseTimestamp(c.text);
    ASSERT_TRUE(parsed.has_value());
    // The tolerance of 1e-9 day is under a tenth of a millisecond, since one millisecond is about
    // 1.16e-8 day.
    EXPECT_NEAR(*parsed, c.serial, 1e-9);
    EXPECT_EQ(internal::FormatTimestamp(c.serial), c.text);
  }
}

TEST(TimestampText, ReadsTheDatabaseForms) {
  EXPECT_DOUBLE_EQ(*internal::ParseTimestamp("1970-01-02"), 25570);
  // A timestamptz comes in the session's local time; the offset adds nothing.
  EXPECT_DOUBLE_EQ(*internal::ParseTimestamp("1970-01-01 12:00:00+03"), 25569.5);
  EXPECT_DOUBLE_EQ(*internal::ParseTimestamp("1970-01-01T18:00"), 25569.75);
  // The fraction is kept only to the millisecond: ".123456" sums to 123.456 ms, rounded to 123,
  // giving 0.123/86400 of a day.
  EXPECT_DOUBLE_EQ(*internal::ParseTimestamp("1970-01-01 00:00:00.123456"), 25569 + 0.123 / 86400);
  // Refused inputs: an empty text, a year alone, month 13, trailing text that is not an offset, a
  // special word, and a day-first order.
  for (const char* bad : {"", "1970", "1970-13-01", "1970-01-01 x", "infinity", "01.01.1970"}) {
    EXPECT_FALSE(internal::ParseTimestamp(bad).has_value()) << bad;
  }
}

TEST(TimestampText, RoundsToTheMillisecondAcrossMidnight) {
  // The serial is 1e-10 day (about 8.6 microseconds) short of midnight, under half a millisecond,
  // so rounding carries into the next day.
  EXPECT_EQ(internal::FormatTimestamp(25569.9999999999), "1970-01-02 00:00:00");
}

TEST(Value, NullReadsAsTheNeutralValue) {
  // A default-constructed Value is null.
  const Value null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.AsInteger(), 0);
  EXPECT_EQ(null.AsFloat(), 0);
  EXPECT_EQ(null.AsString(), "");
  EXPECT_EQ(null.AsDate(), DateTime{0});
  EXPECT_FALSE(null.AsBoolean());
  EXPECT_TRUE(null.AsBytes().empty());
}

TEST(Value, ConvertsBetweenKinds) {
  // Floats round half away from zero: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(Value(2.5).AsInteger(), 3);
  EXPECT_EQ(Value(-2.5).AsInteger(), -3);
  // Surrounding spaces are ignored, and decimal text rounds like a float: "7.6" gives 8.
  EXPECT_EQ(Value(" 42 ").AsInteger(), 42);
  EXPECT_EQ(Value("7.6").AsInteger(), 8);
  EXPECT_EQ(Value("2.5").AsFloat(), 2.5);
  EXPECT_EQ(Value(true).AsInteger(), 1);
  // 2^53 + 1 cannot be held exactly in a double, yet it prints exactly.
  EXPECT_EQ(Value(std::int64_t{9007199254740993}).AsString(), "9007199254740993");
  // Whole floats print as integers, so that an integer column takes them.
  EXPECT_EQ(Value(100000.0).AsString(), "100000");
  EXPECT_EQ(Value(0.1).AsString(), "0.1");
  EXPECT_EQ(Value(DateTime{25569.5}).AsString(), "1970-01-01 12:00:00");
  EXPECT_EQ(Value("1970-01-01 12:00").AsDate(), DateTime{25569.5});
  EXPECT_EQ(Value(25569).AsDate(), DateTime{25569});
  EXPECT_TRUE(Value("t").AsBoolean());
  EXPECT_FALSE(Value(0).AsBoolean());
  EXPECT_EQ(Value("ab").AsBytes(), (Bytes{'a', 'b'}));
  EXPECT_EQ(Value(Bytes{'x', 0, 'y'}).AsString(), std::string("x\0y", 3));
}

TEST(Value, RefusesConversionsThatMakeNoSense) {
  EXPECT_THROW(Value("abc").AsInteger(), DbError);
  EXPECT_THROW(Value("1e400").AsFloat(), DbError);
  // 1e300 is beyond the range of a 64-bit integer.
  EXPECT_THROW(Value(1e300).AsInteger(), DbError);
  EXPECT_THROW(Value("tomorrow").AsDate(), DbError);
  // Dates no calendar holds: refused, never converted with undefined results.
  for (double serial : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(Value(DateTime{serial}).AsString(), DbError) << serial;
  }
  EXPECT_THROW(Value("maybe").AsBoolean(), DbError);
  // Across kinds, bytes to integer, date to boolean and integer to bytes are each refused.
  EXPECT_THROW(Value(Bytes{1}).AsInteger(), DbError);
  EXPECT_THROW(Value(DateTime{1}).AsBoolean(), DbError);
  EXPECT_THROW(Value(5).AsBytes(), DbError);
}

}  // namespace
}  // namespace talvex::db
