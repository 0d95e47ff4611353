/*
 * Implements the SysUtils-style helpers over UTF-8. MapCase decodes code points and applies one of
 * two maps that are exact inverses on the letters they cover. ParseInt does the integer parsing
 * shared by StrToInt, StrToInt64 and StrToIntDef. It reports failure as an empty optional, which
 * the throwing forms turn into ConvertError.
 */
#include "platform/text/strings.h"

#include <limits>
#include <optional>

#include "platform/text/float_text.h"
#include "platform/text/utf.h"

namespace talvex::text {
namespace {

char32_t ToUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;  // а..я
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;  // ѐ..џ, ё among them
  if (c == 0x0491) return 0x0490;                    // ґ
  return c;
}

char32_t ToLower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

// Maps each valid character; invalid bytes are copied unchanged rather than replaced, so that
// case mapping never alters what it does not understand.
std::string MapCase(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(text, pos);
    if (cp == kReplacementChar) {
      out.append(text.substr(start, pos - start));
    } else {
      AppendUtf8(out, map(cp));
    }
  }
  return out;
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // Letters a-f get a value in any base and are then rejected unless below it, so 'a' is no
  // decimal digit.
  return v < base ? v : -1;
}

std::optional<std::int64_t> ParseInt(std::string_view text, std::int64_t min, std::int64_t max) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (text.substr(pos, 2) == "0x" || text.substr(pos, 2) == "0X") {
    base = 16;
    pos += 2;
  }
  // Text that ends after the sign or prefix, such as "", "-", "$" or "0x", is rejected.
  if (pos == text.size()) return std::nullopt;
  // Magnitude in unsigned arithmetic, bounded by the most negative value's magnitude.
  const std::uint64_t limit = negative ? 0 - static_cast<std::uint64_t>(min)
                                       : static_cast<std::uint64_t>(max);
  // Hex text is held to the same signed bounds. So "$FFFFFFFF" is out of range for StrToInt rather
  // than -1, while "-$80000000" gives the lowest int.
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    // Rejects before multiplying when magnitude * base + digit would pass limit. With limit
    // 2147483647 and magnitude 214748364, digit 7 passes, since (2147483647 - 7) / 10 is
    // 214748364, but 8 fails. Any other character fails too, trailing blanks included.
    if (digit < 0 || magnitude > (limit - digit) / base) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  // 0 - magnitude wraps in unsigned arithmetic to the bits of the lowest value, whose magnitude
  // int64 cannot hold.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t ParseOrThrow(std::string_view text, std::int64_t min, std::int64_t max) {
  if (const auto value = ParseInt(text, min, max)) return *value;
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::string_view Trim(std::string_view text) {
  // Through unsigned char, space and control bytes are blank, but UTF-8 bytes from 0x80 up are
  // not.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string UpperCase(std::string_view text) { return MapCase(text, ToUpper); }
std::string LowerCase(std::string_view text) { return MapCase(text, ToLower); }

bool SameText(std::string_view a, std::string_view b) { return LowerCase(a) == LowerCase(b); }

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

int StrToInt(std::string_view text) {
  // ParseOrThrow already bounds the value to int's range, so the cast cannot change it.
  return static_cast<int>(
      ParseOrThrow(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t StrToInt64(std::string_view text) {
  return ParseOrThrow(text, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max());
}

int StrToIntDef(std::string_view text, int fallback) {
  const auto value =
      ParseInt(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return value ? static_cast<int>(*value) : fallback;
}

std::string FloatToStr(double value) { return FloatGeneral(value, 15); }

}  // namespace talvex::text
