#include "platform/jet/field_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/jet/jet_error.h"
#include "platform/jet/jet_text.h"
#include "platform/text/datetime.h"
#include "platform/text/strings.h"

namespace talvex::jet {
namespace {

struct Refusal {
  const TableDefinition& table;
  const Column& column;
  [[noreturn]] void operator()(const std::string& why) const {
    throw JetError("field " + column.name + " of table " + table.name + ": " + why);
  }
};

template <typename T>
std::string LittleEndian(T value) {
  std::string out(sizeof value, '\0');
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

// A number from text as the access layer reads it: optional sign, digits, '.' fraction,
// exponent. Anything else is no number.
bool ParseNumber(std::string_view text, double& out) {
  text = text::Trim(text);
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Exact ten-thousandths from a decimal text, rounding half away from zero at the fifth place.
bool ParseCurrency(std::string_view text, std::int64_t& out) {
  text = text::Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  __int128 units = 0;
  int places = 0;
  bool point = false, digits = false, round_up = false, rounded = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    if (point && places == 4) {
      if (!rounded) round_up = c >= '5';
      rounded = true;
      continue;
    }
    units = units * 10 + (c - '0');
    if (units > std::numeric_limits<std::int64_t>::max()) return false;
    if (point) ++places;
  }
  if (!digits) return false;
  for (; places < 4; ++places) units *= 10;
  if (round_up) ++units;
  if (units > std::numeric_limits<std::int64_t>::max()) return false;
  out = static_cast<std::int64_t>(negative ? -units : units);
  return true;
}

// "YYYY-MM-DD", then optionally 'T' or ' ' and "HH:MM[:SS[.fff]]"; or "DD.MM.YYYY[ HH:MM:SS]".
bool ParseDate(std::string_view text, double& out) {
  text = text::Trim(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  char sep1 = 0, sep2 = 0, t = 0;
  std::string s(text);
  int used = 0;
  if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%n", &year, &sep1, &month, &sep2, &day, &used) == 5 && sep1 == '-' && sep2 == '-') {
  } else if (std::sscanf(s.c_str(), "%2d.%2d.%4d%n", &day, &month, &year, &used) == 3) {
  } else {
    return false;
  }
  std::string_view rest = std::string_view(s).substr(used);
  if (!rest.empty()) {
    t = rest.front();
    if (t != 'T' && t != ' ') return false;
    int more = 0;
    std::string r(rest.substr(1));
    const int got = std::sscanf(r.c_str(), "%2d:%2d%n:%2d%n.%3d%n", &hour, &minute, &more, &second, &more, &ms, &more);
    if (got < 2 || static_cast<std::size_t>(more) != r.size()) return false;
  }
  try {
    out = text::EncodeDateTime(year, month, day, hour, minute, second, ms);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool ParseGuid(std::string_view text, std::string& out) {
  text = text::Trim(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  std::string hex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
    } else if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
      hex.push_back(text[i]);
    } else {
      return false;
    }
  }
  std::uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  // The first three groups are stored little-endian, as Windows keeps a GUID.
  const std::uint8_t stored[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                   b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
  out.assign(reinterpret_cast<const char*>(stored), 16);
  return true;
}

// Half away from zero to a whole number.
double RoundAway(double value) { return std::round(value); }

std::string TextOf(const Value& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return text::FloatToStr(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
  if (const auto* date = std::get_if<Date>(&value)) return DateText(date->days);
  if (const auto* bytes = std::get_if<jet::Bytes>(&value)) return bytes->data;
  return std::get<std::string>(value);
}

}  // namespace

std::string DateText(double days) {
  const text::DateTimeParts p = text::DecodeDateTime(days);
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return out;
}

FieldValue ConvertValue(const TableDefinition& table, const Column& column, const Value& value) {
  const Refusal refuse{table, column};
  FieldValue field;
  if (IsNull(value)) return field;
  field.null = false;
  const auto* text_value = std::get_if<std::string>(&value);

  // Numbers of every kind as a double, and exactly where the value is an integer.
  auto number = [&]() -> double {
    double out = 0;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
    if (const auto* date = std::get_if<Date>(&value)) return date->days;
    if (text_value && ParseNumber(*text_value, out)) return out;
    refuse("\"" + TextOf(value) + "\" is not a number");
  };
  auto whole = [&](double low, double high) -> std::int64_t {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      if (*i < low || *i > high) refuse(std::to_string(*i) + " is out of the field's range");
      return *i;
    }
    const double rounded = RoundAway(number());
    if (!(rounded >= low && rounded <= high)) refuse(TextOf(value) + " is out of the field's range");
    return static_cast<std::int64_t>(rounded);
  };

  switch (column.type) {
    case kBoolean:
      if (text_value) {
        const std::string upper = text::UpperCase(text::Trim(*text_value));
        if (upper == "TRUE" || upper == "YES") field.flag = true;
        else if (upper == "FALSE" || upper == "NO") field.flag = false;
        else field.flag = number() != 0;
      } else {
        field.flag = number() != 0;
      }
      break;
    case kByte: field.stored = LittleEndian(static_cast<std::uint8_t>(whole(0, 255))); break;
    case kInteger: field.stored = LittleEndian(static_cast<std::int16_t>(whole(-32768, 32767))); break;
    case kLong: field.stored = LittleEndian(static_cast<std::int32_t>(whole(-2147483648.0, 2147483647.0))); break;
    case kCurrency: {
      std::int64_t units = 0;
      if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (*i > 922337203685477 || *i < -922337203685477) refuse(std::to_string(*i) + " is out of the field's range");
        units = *i * 10000;
      } else if (text_value) {
        if (!ParseCurrency(*text_value, units)) refuse("\"" + *text_value + "\" is not a number");
      } else {
        const double scaled = RoundAway(number() * 10000);
        if (!(std::fabs(scaled) < 9.2e18)) refuse(TextOf(value) + " is out of the field's range");
        units = static_cast<std::int64_t>(scaled);
      }
      field.stored = LittleEndian(units);
      break;
    }
    case kSingle: {
      const double d = number();
      if (std::fabs(d) > std::numeric_limits<float>::max()) refuse(TextOf(value) + " is out of the field's range");
      field.stored = LittleEndian(static_cast<float>(d));
      break;
    }
    case kDouble: field.stored = LittleEndian(number()); break;
    case kDateTime: {
      double days = 0;
      if (const auto* date = std::get_if<Date>(&value)) days = date->days;
      else if (text_value && ParseDate(*text_value, days)) {}
      else if (text_value) refuse("\"" + *text_value + "\" is not a date");
      else days = number();
      // Jet's dates run from year 100 to 9999.
      if (!(days >= -657434 && days < 2958466)) refuse(TextOf(value) + " is out of the field's range");
      field.stored = LittleEndian(days);
      break;
    }
    case kGuid:
      if (const auto* bytes = std::get_if<jet::Bytes>(&value); bytes && bytes->data.size() == 16) {
        field.stored = bytes->data;
      } else if (!ParseGuid(TextOf(value), field.stored)) {
        refuse("\"" + TextOf(value) + "\" is not a GUID");
      }
      break;
    case kText:
    case kMemo: {
      field.text = TextOf(value);
      // Encoded once: the stored form's two bytes a UTF-16 unit are what the length counts.
      field.stored = EncodeJetText(field.text);
      if (column.type == kText && field.stored.size() / 2 > column.length / 2u) {
        refuse("the text is longer than the field's " + std::to_string(column.length / 2) + " characters");
      }
      break;
    }
    case kOle:
    case kBinary:
      field.stored = TextOf(value);
      if (column.type == kBinary && field.stored.size() > column.length) refuse("the value is longer than the field");
      break;
    default:
      refuse("fields of this type (decimal and others) are not filled");
  }
  return field;
}

}  // namespace talvex::jet
