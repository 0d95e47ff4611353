#include "platform/text/clock.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace talvex::text {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kZoneDatabase = "/usr/share/zoneinfo/";

// A zone's name from a file name or path: the part after the zone database's folder, or the
// text itself when it is relative; empty when the database holds no such zone.
std::string KnownZone(std::string name) {
  if (const std::size_t at = name.find("zoneinfo/"); name.starts_with('/') && at != std::string::npos) {
    name.erase(0, at + 9);
  }
  if (name.empty() || name.starts_with('/') || name.find("..") != std::string::npos) return {};
  std::error_code error;
  return fs::is_regular_file(fs::path(kZoneDatabase) / name, error) ? name : std::string();
}

}  // namespace

std::string LocalZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    const std::string_view value(tz);
    if (std::string zone = KnownZone(std::string(value.starts_with(':') ? value.substr(1) : value));
        !zone.empty()) {
      return zone;
    }
  }
  std::string line;
  if (std::ifstream file("/etc/timezone"); std::getline(file, line)) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (std::string zone = KnownZone(line); !zone.empty()) return zone;
  }
  std::error_code error;
  if (const fs::path target = fs::read_symlink("/etc/localtime", error); !error) {
    if (std::string zone = KnownZone(target.string()); !zone.empty()) return zone;
  }
  return "UTC";
}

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
