#include "platform/db/timestamp_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/db/errors.h"

namespace talvex::db::internal {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t kSerialEpoch = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Reads exactly `width` digits at text[*pos].
bool Digits(std::string_view text, size_t* pos, size_t width, int* out) {
  if (*pos + width > text.size()) return false;
  auto [end, ec] = std::from_chars(text.data() + *pos, text.data() + *pos + width, *out);
  if (ec != std::errc() || end != text.data() + *pos + width) return false;
  *pos += width;
  return true;
}

bool Expect(std::string_view text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

std::optional<double> ParseTimestamp(std::string_view text) {
  size_t pos = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(text, &pos, 4, &year) || !Expect(text, &pos, '-') || !Digits(text, &pos, 2, &month) ||
      !Expect(text, &pos, '-') || !Digits(text, &pos, 2, &day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::int64_t ms = 0;
  if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
    ++pos;
    if (!Digits(text, &pos, 2, &hour) || !Expect(text, &pos, ':') || !Digits(text, &pos, 2, &minute)) {
      return std::nullopt;
    }
    if (Expect(text, &pos, ':') && !Digits(text, &pos, 2, &second)) return std::nullopt;
    if (hour > 24 || minute > 59 || second > 60) return std::nullopt;
    if (Expect(text, &pos, '.')) {
      double scale = 100;
      double fraction_ms = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        fraction_ms += (text[pos++] - '0') * scale;
        scale /= 10;
      }
      ms = std::llround(fraction_ms);
    }
  }
  // What may follow is a zone offset ("+03", "-05:30") of a timestamptz: the wall time is
  // already the session's local time, which is what a TDateTime holds.
  if (pos < text.size() && text[pos] != '+' && text[pos] != '-') return std::nullopt;

  const std::int64_t days = DaysFromCivil(year, month, day) - kSerialEpoch;
  ms += ((hour * 60 + minute) * 60 + second) * 1000;
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

std::string FormatTimestamp(double serial) {
  // Far beyond any calendar the database keeps (it refuses what lies between), and small
  // enough for the day arithmetic below; NaN fails the comparison too.
  if (!(std::fabs(serial) < 1e9)) throw DbError("Date out of range: " + std::to_string(serial));
  std::int64_t days = static_cast<std::int64_t>(std::trunc(serial));
  std::int64_t ms = std::llround(std::fabs(serial - static_cast<double>(days)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached the next midnight
    ms -= kMsPerDay;
    days += serial >= 0 ? 1 : -1;
  }
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days + kSerialEpoch, &year, &month, &day);
  const auto seconds = ms / 1000;
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                        static_cast<long long>(year), month, day,
                        static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                        static_cast<long long>(seconds % 60));
  if (ms % 1000 != 0) {
    std::snprintf(buffer + n, sizeof buffer - n, ".%03lld", static_cast<long long>(ms % 1000));
  }
  return buffer;
}

}  // namespace talvex::db::internal
