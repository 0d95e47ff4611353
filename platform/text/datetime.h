#pragma once
// TDateTime serials as Delphi keeps them: a double counting days since 30 December 1899, the
// fraction being the time of day. For negative serials the integer part is the day (counted
// backwards) and the fraction is still the time forward from that day's midnight: -1.25 is
// 29 December 1899 06:00. Years 1..9999 of the proleptic Gregorian calendar.
//
// Decoding rounds to the nearest millisecond (ties to even, as Delphi's Round); a serial
// outside years 1..9999, NaN or an infinity throws DateError. Invalid parts throw DateError.
#include <cstdint>
#include <string>

#include "platform/text/errors.h"

namespace talvex::text {

using TDateTime = double;

struct DateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsLeapYear(int year);
// Throws DateError unless year is 1..9999 and month 1..12.
int DaysInAMonth(int year, int month);

// "Invalid argument to date encode" / "... time encode" for a part out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

DateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// Whole units between two moments, never negative (Delphi's DateUtils): the difference in
// milliseconds, truncated to the unit.
std::int64_t MillisecondsBetween(TDateTime now, TDateTime then);
std::int64_t SecondsBetween(TDateTime now, TDateTime then);
std::int64_t MinutesBetween(TDateTime now, TDateTime then);
std::int64_t HoursBetween(TDateTime now, TDateTime then);
std::int64_t DaysBetween(TDateTime now, TDateTime then);

// "dd-Mon-yyyy hh:mm:ss" with English month abbreviations whatever the locale,
// e.g. "05-Mar-2024 07:08:09" (what the database's 'dd-mon-yyyy hh24:mi:ss' mask reads).
std::string DateTimeToLogText(TDateTime value);

}  // namespace talvex::text
