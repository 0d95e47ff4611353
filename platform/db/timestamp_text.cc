#include "platform/db/timestamp_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/db/errors.h"
#include "platform/text/datetime.h"

namespace talvex::db::internal {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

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
  std::int64_t ms = 0;
  if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
    ++pos;
    if (!Digits(text, &pos, 2, &hour) || !Expect(text, &pos, ':') || !Digits(text, &pos, 2, &minute)) {
      return std::nullopt;
    }
    if (Expect(text, &pos, ':') && !Digits(text, &pos, 2, &second)) return std::nullopt;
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

  text::TDateTime whole_seconds;
  try {
    whole_seconds = text::EncodeDateTime(year, month, day, hour, minute, second, 0);
  } catch (const text::ConvertError&) {
    return std::nullopt;
  }
  // The fraction may round up to a whole second, which EncodeDateTime would refuse.
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  return whole_seconds >= 0 ? whole_seconds + fraction : whole_seconds - fraction;
}

std::string FormatTimestamp(double serial) {
  text::DateTimeParts p;
  try {
    p = text::DecodeDateTime(serial);  // rounds to the millisecond, across midnight too
  } catch (const text::ConvertError&) {
    throw DbError("Date out of range: " + std::to_string(serial));
  }
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month,
                        p.day, p.hour, p.minute, p.second);
  if (p.millisecond != 0) std::snprintf(buffer + n, sizeof buffer - n, ".%03d", p.millisecond);
  return buffer;
}

}  // namespace talvex::db::internal
