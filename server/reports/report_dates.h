#pragma once
// The date forms of the report run. Stored date values are text 'dd.mm.yyyy^hh24:mi:ss'.
// - Date keys order dates as texts in the criteria: year "." month "." ISO week "." day "^"
//   hours ":" minutes ":" seconds, each part as the text gave it.
// - Date numbers are the TDateTime serial written as decimal text, for the report's cells.
#include <string>
#include <string_view>

#include "platform/text/datetime.h"

namespace talvex::reports {

struct DateKey {
  std::string day, month, year, hours, minutes, seconds;
  int week = 0;

  // year "." month "." week (no leading zeros) "." day "^" hours ":" minutes ":" seconds.
  std::string Text() const;
};

// Cuts `text` as day "." month "." year, optionally "^" hours ":" minutes ":" seconds (each
// part up to its separator, a part without one taking the rest). An empty day and day "00"
// become "01", an empty month "01", an empty year, hours, minutes or seconds "00". The week is
// the ISO week of the year (weeks begin on Monday; week 1 holds the year's first Thursday)
// when all six parts are numbers of 16 bits that make a valid date and time, else 0.
DateKey DateTextToNumber(std::string_view text);

// A stored date text as a date-time. When character 7 (the first digit of the year) is '0',
// only the time of characters 12-19 (hh:mm:ss) is read; otherwise character 11 (the '^') is
// taken as a blank and the text read as "day.month.year hours:minutes:seconds" (the time may
// be missing or lack its seconds). text::ConvertError for text that is neither.
text::TDateTime DateTimeTextToValue(std::string_view stored);

// The date number of a stored date text: "" when the text has fewer than 19 characters or 18
// or fewer once trimmed; else DateTimeTextToValue with 5 decimals, `separator` in place of the
// decimal point, trailing zeros of the fraction removed, the separator too when nothing
// follows it, and "" for a number that is all zeros. text::ConvertError as DateTimeTextToValue.
std::string FormatDateNumber(std::string_view stored, std::string_view separator);

}  // namespace talvex::reports
