#include "platform/text/clock.h"

#include <algorithm>

namespace talvex::text {

TDateTime Now() { return DateTimeFromTimePoint(std::chrono::system_clock::now()); }

TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(tp);
  const auto ms = duration_cast<milliseconds>(tp - seconds).count();
  const std::time_t t = system_clock::to_time_t(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) throw DateError("Time outside the calendar");
  return DateTimeFromTm(local, static_cast<int>(ms));
}

std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime value) {
  std::tm local = TmFromDateTime(value);
  const std::time_t t = std::mktime(&local);
  return std::chrono::system_clock::from_time_t(t) +
         std::chrono::milliseconds(DecodeDateTime(value).millisecond);
}

TDateTime DateTimeFromTm(const std::tm& tm, int millisecond) {
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        std::min(tm.tm_sec, 59), millisecond);
}

std::tm TmFromDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_isdst = -1;
  // Day zero (30 December 1899) was a Saturday; the serial counts days forward from it.
  const auto day = static_cast<long>(EncodeDate(p.year, p.month, p.day));
  tm.tm_wday = static_cast<int>(((day + 6) % 7 + 7) % 7);
  tm.tm_yday = static_cast<int>(day - static_cast<long>(EncodeDate(p.year, 1, 1)));
  return tm;
}

}  // namespace talvex::text
