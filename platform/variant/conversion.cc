// Conversions between variant kinds. Rules: Empty converts to 0 / "" / False; Null converts to
// nothing but text through VarToStr; floats become integers by rounding half to even; booleans
// are -1 and 0 as numbers; texts are parsed in one fixed, culture-independent form.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/text/datetime.h"
#include "platform/text/strings.h"
#include "platform/variant/variant.h"

namespace talvex {
namespace {

// Only spaces and tabs are removed here, unlike text::Trim, which also drops line breaks and
// controls.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseInt64(std::string_view s, int64_t& out) {
  s = TrimBlanks(s);
  // from_chars refuses a leading plus sign, so it is stripped first: "+8" parses as 8.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Requiring end at the full size rejects trailing text such as "1.5" or "1,5"; an out-of-range
  // value sets ec and fails too.
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out,
                                   std::chars_format::general);
  // from_chars also accepts spellings of infinity and NaN, which isfinite turns away.
  return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// "dd.mm.yyyy[ hh:nn[:ss]]" or "yyyy-mm-dd[ hh:nn[:ss]]" (also with 'T').
bool ParseDateText(std::string_view s, double& out) {
  s = TrimBlanks(s);
  int a = 0, b = 0, c = 0, h = 0, mi = 0, sec = 0;
  char sep1 = 0, sep2 = 0;
  std::string text(s);
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c%d%n", &a, &sep1, &b, &sep2, &c, &consumed) != 5 ||
      sep1 != sep2 || (sep1 != '.' && sep1 != '-')) {
    return false;
  }
  // Both separators must match: dots put the day first, dashes put the year first, and the month
  // is always in the middle.
  int year = sep1 == '.' ? c : a;
  int day = sep1 == '.' ? a : c;
  std::string_view rest = TrimBlanks(std::string_view(text).substr(consumed));
  if (!rest.empty() && rest.front() == 'T') rest.remove_prefix(1);
  if (!rest.empty()) {
    std::string time(rest);
    int used = 0;
    // used is set after the minutes and again only if seconds parse, so it marks where reading
    // stopped. Comparing it with the size rejects leftovers like "18:00:", and a lone "25" gives n
    // = 1 and fails.
    int n = std::sscanf(time.c_str(), "%d:%d%n:%d%n", &h, &mi, &used, &sec, &used);
    if (n < 2 || static_cast<size_t>(used) != time.size()) return false;
  }
  try {
    // An impossible date such as 31.04.2024 makes EncodeDateTime throw, which is reported here as
    // no match.
    out = text::EncodeDateTime(year, b, day, h, mi, sec, 0);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string DateText(double serial) {
  text::DateTimeParts p = text::DecodeDateTime(serial);
  char buf[40];
  // Midnight omits the time: serial 2.0 gives "01.01.1900" and 2.75 gives "01.01.1900 18:00:00",
  // the dotted form that ParseDateText reads back.
  if (p.hour == 0 && p.minute == 0 && p.second == 0) {
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
  } else {
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year,
                  p.hour, p.minute, p.second);
  }
  return buf;
}

}  // namespace

int64_t Variant::ToInt64() const {
  if (IsArray()) FailCast("Int64");
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kSmallint: case VarType::kInteger: case VarType::kByte: return int_;
    case VarType::kBoolean: return int_ ? -1 : 0;
    // Currency holds ten-thousandths, so 25000 is 2.5, which rounds to 2.
    case VarType::kCurrency: return static_cast<int64_t>(std::nearbyint(int_ / 10000.0));
    case VarType::kSingle: case VarType::kDouble: case VarType::kDate: {
      double r = std::nearbyint(real_);  // default rounding mode: half to even
      // NaN fails both comparisons and lands here too; the upper bound uses < because 2^63 is an
      // exact double but not an int64_t.
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
        throw VariantError("Overflow while converting variant of type (" + VarTypeName(VType()) +
                           ") into type (Int64)");
      }
      return static_cast<int64_t>(r);
    }
    case VarType::kString: case VarType::kOleStr: {
      int64_t v;
      // Integer text is tried first so values beyond double precision stay exact; decimal text
      // then rounds like a Double, so "1.5" gives 2.
      if (ParseInt64(text_, v)) return v;
      double d;
      if (ParseDouble(text_, d)) return Variant(d).ToInt64();
      FailCast("Int64");
    }
    default:
      FailCast("Int64");
  }
}

int32_t Variant::ToInt32() const {
  if (IsArray()) FailCast("Integer");
  int64_t v;
  try {
    v = ToInt64();
  } catch (const VariantError&) {
    // An overflow from a float kind is reported against Integer rather than Int64; any other
    // failure becomes a plain cast error.
    if (type_ == VarType::kSingle || type_ == VarType::kDouble || type_ == VarType::kDate) {
      throw VariantError("Overflow while converting variant of type (" + VarTypeName(VType()) +
                         ") into type (Integer)");
    }
    FailCast("Integer");
  }
  // Catches in-range Int64 results that do not fit, such as 2147483648.0 or the text "3000000000".
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    throw VariantError("Overflow while converting variant of type (" + VarTypeName(VType()) +
                       ") into type (Integer)");
  }
  return static_cast<int32_t>(v);
}

double Variant::ToDouble() const {
  if (IsArray()) FailCast("Double");
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kSmallint: case VarType::kInteger: case VarType::kByte:
      return static_cast<double>(int_);
    case VarType::kBoolean: return int_ ? -1 : 0;
    case VarType::kCurrency: return int_ / 10000.0;
    case VarType::kSingle: case VarType::kDouble: case VarType::kDate: return real_;
    case VarType::kString: case VarType::kOleStr: {
      double d;
      if (ParseDouble(text_, d)) return d;
      FailCast("Double");
    }
    default:
      FailCast("Double");
  }
}

bool Variant::ToBool() const {
  if (IsArray()) FailCast("Boolean");
  if (IsText()) {
    if (text::SameText(text_, "true")) return true;
    if (text::SameText(text_, "false")) return false;
    double d;
    // After the two names, numeric text decides: "0" is false and "2.5" is true, while "maybe"
    // fails.
    if (ParseDouble(text_, d)) return d != 0;
    FailCast("Boolean");
  }
  if (type_ == VarType::kEmpty) return false;
  // Null, Raw and other non-numeric kinds fail; Boolean counts as numeric, so true gives -1 and
  // thus true.
  if (!IsNumeric()) FailCast("Boolean");
  return ToDouble() != 0;
}

double Variant::ToDate() const {
  if (IsArray()) FailCast("Date");
  if (IsText()) {
    double serial;
    // The date forms are tried before a plain serial number, so "01.01.1900" is read as a date.
    if (ParseDateText(text_, serial) || ParseDouble(text_, serial)) return serial;
    FailCast("Date");
  }
  if (type_ == VarType::kBoolean) FailCast("Date");
  return ToDouble();
}

int64_t Variant::CurrencyValue() const {
  if (type_ == VarType::kCurrency && !IsArray()) return int_;
  double d = ToDouble();
  // Four decimals are kept by scaling: 1.23456 becomes 12345.6 and rounds to 12346
  // ten-thousandths.
  double scaled = std::nearbyint(d * 10000.0);
  if (!(scaled >= -9.2e18 && scaled <= 9.2e18)) {
    throw VariantError("Overflow while converting variant of type (" + VarTypeName(VType()) +
                       ") into type (Currency)");
  }
  return static_cast<int64_t>(scaled);
}

std::string Variant::ToString() const {
  if (IsArray()) FailCast("String");
  switch (type_) {
    case VarType::kEmpty: return "";
    case VarType::kSmallint: case VarType::kInteger: case VarType::kByte:
      return std::to_string(int_);
    case VarType::kBoolean: return int_ ? "True" : "False";
    case VarType::kCurrency: return text::FloatToStr(int_ / 10000.0);
    case VarType::kSingle: case VarType::kDouble: return text::FloatToStr(real_);
    case VarType::kDate: return DateText(real_);
    case VarType::kString: case VarType::kOleStr: return text_;
    default:
      // Null, Raw and any other kind fail here; VarToStr is the route that turns Null into empty
      // text.
      FailCast("String");
  }
}

std::string VarToStr(const Variant& v) {
  return v.IsNull() ? std::string() : v.ToString();
}

bool VarEquals(const Variant& a, const Variant& b) {
  if (a.IsArray() || b.IsArray()) return false;
  // Null equals only Null and Empty equals only Empty, so Null against Empty is false.
  if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty()) return a.type() == b.type();
  // String and OleStr compare by exact text, so case matters.
  if (a.IsText() && b.IsText()) return a.ToString() == b.ToString();
  try {
    // Mixed kinds compare as numbers: "5" equals 5, while "x" against 5 cannot convert and so is
    // unequal.
    return a.ToDouble() == b.ToDouble();
  } catch (const VariantError&) {
    return false;
  }
}

}  // namespace talvex
