#include "platform/text/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace talvex::text {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kMsPerDay = 86400000;
constexpr sys_days kDayZero = sys_days{std::chrono::year{1899} / 12 / 30};
constexpr std::int64_t kFirstDay = -693593;  // 1 January 0001
constexpr std::int64_t kLastDay = 2958465;   // 31 December 9999

// A serial split into whole days from day zero (towards zero) and the time of day in ms.
struct Stamp {
  std::int64_t day;
  std::int64_t ms;
};

[[noreturn]] void BadSerial(TDateTime value) {
  throw DateError("Invalid date-time value " + std::to_string(value));
}

Stamp ToStamp(TDateTime value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e7) BadSerial(value);
  // Rounding the whole serial first keeps day and time consistent (23:59:59.9996 is the next
  // day's midnight, not 24:00:00.000).
  const auto total = static_cast<std::int64_t>(std::nearbyint(value * kMsPerDay));
  const Stamp stamp{total / kMsPerDay, (total < 0 ? -total : total) % kMsPerDay};
  if (stamp.day < kFirstDay || stamp.day > kLastDay) BadSerial(value);
  return stamp;
}

// Milliseconds on one forward time line (day start plus time of day, whatever the sign).
std::int64_t LineMs(TDateTime value) {
  const Stamp s = ToStamp(value);
  return s.day * kMsPerDay + s.ms;
}

bool ValidYearMonth(int year, int month) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  if (!ValidYearMonth(year, month)) {
    throw DateError("Invalid year " + std::to_string(year) + " or month " + std::to_string(month));
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!ValidYearMonth(year, month) || day < 1 || day > DaysInAMonth(year, month)) {
    throw DateError("Invalid argument to date encode");
  }
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month(month),
                           std::chrono::day(day)};
  return static_cast<TDateTime>((sys_days{ymd} - kDayZero).count());
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw DateError("Invalid argument to time encode");
  }
  const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<TDateTime>(ms) / kMsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, millisecond);
  return date >= 0 ? date + time : date - time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  const Stamp s = ToStamp(value);
  const year_month_day ymd{kDayZero + days{s.day}};
  DateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(s.ms / 3600000);
  p.minute = static_cast<int>(s.ms / 60000 % 60);
  p.second = static_cast<int>(s.ms / 1000 % 60);
  p.millisecond = static_cast<int>(s.ms % 1000);
  return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const DateTimeParts p = DecodeDateTime(value);
  year = p.year;
  month = p.month;
  day = p.day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  const DateTimeParts p = DecodeDateTime(value);
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  millisecond = p.millisecond;
}

std::int64_t MillisecondsBetween(TDateTime now, TDateTime then) {
  const std::int64_t diff = LineMs(now) - LineMs(then);
  return diff < 0 ? -diff : diff;
}

std::int64_t SecondsBetween(TDateTime now, TDateTime then) {
  return MillisecondsBetween(now, then) / 1000;
}

std::int64_t MinutesBetween(TDateTime now, TDateTime then) {
  return MillisecondsBetween(now, then) / 60000;
}

std::int64_t HoursBetween(TDateTime now, TDateTime then) {
  return MillisecondsBetween(now, then) / 3600000;
}

std::int64_t DaysBetween(TDateTime now, TDateTime then) {
  return MillisecondsBetween(now, then) / kMsPerDay;
}

std::string DateTimeToLogText(TDateTime value) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const DateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d", p.day, kMonths[p.month - 1],
                p.year, p.hour, p.minute, p.second);
  return buf;
}

}  // namespace talvex::text
