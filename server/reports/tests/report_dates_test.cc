#include "server/reports/report_dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/errors.h"

namespace talvex::reports {
namespace {

TEST(ReportDates, DateKeysWithTheIsoWeek) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"01.03.2020", "2020.03.9.01^00:00:00"},  // a Sunday: week 9
      {"05.03.2020", "2020.03.10.05^00:00:00"},  // a Thursday: week 10
      {"01.03.2020^10:11:12", "2020.03.9.01^10:11:12"},
      {"1.3.2020", "2020.3.9.1^00:00:00"},
      {"00.03.2020", "2020.03.9.01^00:00:00"},
      {"", "00.01.0.01^00:00:00"},
      {"..", "00.01.0.01^00:00:00"},
      {"15", "00.01.0.15^00:00:00"},
      {"01.01.2021", "2021.01.53.01^00:00:00"},  // a Friday: week 53 of 2020
      {"29.12.2014", "2014.12.1.29^00:00:00"},   // a Monday: week 1 of 2015
      {"31.12.2020^23:59:59", "2020.12.53.31^23:59:59"},
      {"31.02.2020", "2020.02.0.31^00:00:00"},        // no such date
      {"01.03.2020^24:00:00", "2020.03.0.01^24:00:00"},  // no such time
      {"01.03.2020^10", "2020.03.9.01^10:00:00"},
      {"01.03.70000", "70000.03.0.01^00:00:00"},      // does not fit 16 bits
      {"01.03.20x0", "20x0.03.0.01^00:00:00"},
      {"01.03.2020^10:11:12:13", "2020.03.0.01^10:11:12:13"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTextToNumber(c.text).Text(), c.key) << c.text;
  EXPECT_GT(DateTextToNumber("01.03.2020").Text(), DateTextToNumber("05.03.2020").Text());
}

TEST(ReportDates, StoredDateTextsAsDateTimes) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"01.03.2020^12:00:00", 43891.5},
      {"01.03.2020^00:00:00", 43891},
      {"01.03.2020^06:00", 43891.25},
      {"01.03.2020", 43891},
      {"00.00.0000^06:00:00", 0.25},
      {"30.12.1899^00:00:00", 0},
      {"29.12.1899^06:00:00", -1.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DateTimeTextToValue(c.text), c.value) << c.text;
  for (const char* bad : {"", "abc", "01.03.2020^25:00:00", "31.02.2020^00:00:00",
                          "00.00.0000^xx:00:00", "01.03^2020"}) {
    EXPECT_THROW(DateTimeTextToValue(bad), text::ConvertError) << bad;
  }
}

TEST(ReportDates, DateNumbersTrimmed) {
  struct Case {
    const char* text;
    const char* separator;
    const char* number;
  };
  const Case cases[] = {
      {"01.03.2020^12:00:00", ",", "43891,5"},
      {"01.03.2020^12:00:00", ".", "43891.5"},
      {"01.03.2020^00:00:00", ",", "43891"},
      {"01.03.2020^10:11:12", ",", "43891,42444"},
      {"01.03.2020^06:00:00", ",", "43891,25"},
      {"00.00.0000^06:00:00", ",", "0,25"},
      {"00.00.0000^00:00:00", ",", ""},  // all zeros
      {"30.12.1899^00:00:00", ",", ""},
      {"01.01.1900^00:00:00", ",", "2"},
      {"10.01.1900^00:00:00", ",", "11"},   // zeros of the integer part stay
      {"01.03.2020^12:00:0", ",", ""},      // 18 characters
      {" 01.03.2020^12:00:0 ", ",", ""},    // 18 once trimmed
      {"", ",", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateNumber(c.text, c.separator), c.number) << c.text;
  }
  EXPECT_THROW(FormatDateNumber("aa.bb.cccc^dd:ee:ff", ","), text::ConvertError);
}

}  // namespace
}  // namespace talvex::reports
