#pragma once
// The wall clock and the C/C++ time types as TDateTime. TDateTime has no time zone: it holds
// local time, as Delphi's Now does, so the time_point conversions go through the local zone.
#include <chrono>
#include <ctime>
#include <string>

#include "platform/text/datetime.h"

namespace talvex::text {

// Local date and time, to the millisecond.
TDateTime Now();

// The name of the process's local time zone in the system's zone database ("Europe/Moscow"):
// from TZ as the C library reads it, else /etc/timezone, else the target of /etc/localtime;
// only a name the zone database holds; "UTC" when none is found (the C library's own fallback).
std::string LocalZoneName();

// Local time of tp, truncated to the millisecond.
TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point tp);
// value read as local time (mktime decides daylight saving time).
std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime value);

// The fields of tm taken as they are (no zone); a leap second 60 counts as 59.
// Throws DateError for fields out of range.
TDateTime DateTimeFromTm(const std::tm& tm, int millisecond = 0);
// Fills the date, time, weekday and day of year; tm_isdst is -1 (unknown).
std::tm TmFromDateTime(TDateTime value);

}  // namespace talvex::text
