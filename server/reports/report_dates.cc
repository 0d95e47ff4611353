#include "server/reports/report_dates.h"

#include <chrono>
#include <optional>
#include <vector>

#include "platform/text/cp1251.h"
#include "platform/text/errors.h"
#include "platform/text/float_text.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"

namespace talvex::reports {
namespace {

// Takes the text up to the next `separator` (all of the rest when there is none).
std::string Cut(std::string_view& rest, char separator) {
  const size_t at = rest.find(separator);
  const std::string part(rest.substr(0, at));
  rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
  return part;
}

// A part as a 16-bit number, or nullopt.
std::optional<unsigned> Word(const std::string& part) {
  const int value = text::StrToIntDef(part, -1);
  if (value < 0 || value > 65535) return std::nullopt;
  return static_cast<unsigned>(value);
}

int IsoWeek(const DateKey& key) {
  const auto d = Word(key.day), m = Word(key.month), y = Word(key.year);
  const auto h = Word(key.hours), mi = Word(key.minutes), s = Word(key.seconds);
  if (!d || !m || !y || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return 0;
  using namespace std::chrono;
  const year_month_day date{year(static_cast<int>(*y)), month(*m), day(*d)};
  if (*y < 1 || *y > 9999 || !date.ok()) return 0;
  const sys_days thursday =
      sys_days{date} + days{4 - static_cast<int>(weekday{sys_days{date}}.iso_encoding())};
  const sys_days first{year_month_day{thursday}.year() / January / 1};
  return static_cast<int>((thursday - first).count() / 7 + 1);
}

// Numbers separated by `separator`: `least` to `most` of them, each of digits only.
std::optional<std::vector<int>> Numbers(std::string_view text, char separator, size_t least,
                                        size_t most) {
  std::vector<int> numbers;
  while (true) {
    const std::string part = Cut(text, separator);
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    numbers.push_back(std::stoi(part));
    if (text.empty()) break;
  }
  if (numbers.size() < least || numbers.size() > most) return std::nullopt;
  return numbers;
}

// "h:m" or "h:m:s" (blanks around it allowed) as a time of day.
std::optional<text::TDateTime> TimeOf(std::string_view text) {
  const auto parts = Numbers(text::Trim(text), ':', 2, 3);
  if (!parts) return std::nullopt;
  try {
    return text::EncodeTime((*parts)[0], (*parts)[1], parts->size() == 3 ? (*parts)[2] : 0, 0);
  } catch (const text::DateError&) {
    return std::nullopt;
  }
}

// "d.m.y" optionally followed by blanks and a time.
std::optional<text::TDateTime> DateTimeOf(std::string_view text) {
  text = text::Trim(text);
  const size_t blank = text.find(' ');
  const auto date = Numbers(text.substr(0, blank), '.', 3, 3);
  if (!date) return std::nullopt;
  std::optional<text::TDateTime> time = 0.0;
  if (blank != std::string_view::npos) time = TimeOf(text.substr(blank));
  if (!time) return std::nullopt;
  try {
    const text::TDateTime day = text::EncodeDate((*date)[2], (*date)[1], (*date)[0]);
    return day >= 0 ? day + *time : day - *time;
  } catch (const text::DateError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string DateKey::Text() const {
  return year + "." + month + "." + std::to_string(week) + "." + day + "^" + hours + ":" +
         minutes + ":" + seconds;
}

DateKey DateTextToNumber(std::string_view text) {
  DateKey key;
  key.day = Cut(text, '.');
  key.month = Cut(text, '.');
  key.year = Cut(text, '^');
  key.hours = Cut(text, ':');
  key.minutes = Cut(text, ':');
  key.seconds = std::string(text);
  if (key.day.empty() || key.day == "00") key.day = "01";
  if (key.month.empty()) key.month = "01";
  for (std::string* part : {&key.year, &key.hours, &key.minutes, &key.seconds}) {
    if (part->empty()) *part = "00";
  }
  key.week = IsoWeek(key);
  return key;
}

text::TDateTime DateTimeTextToValue(std::string_view stored) {
  // Positions count characters, as the stored form is defined on code page 1251 bytes.
  std::string s = text::Utf8ToCp1251(stored);
  std::optional<text::TDateTime> value;
  if (s.size() >= 7 && s[6] == '0') {
    value = TimeOf(s.size() > 11 ? std::string_view(s).substr(11, 8) : std::string_view());
    if (!value) throw text::ConvertError("'" + std::string(stored) + "' is not a valid time");
    return *value;
  }
  if (s.size() > 10) s[10] = ' ';
  value = DateTimeOf(s);
  if (!value) {
    throw text::ConvertError("'" + std::string(stored) + "' is not a valid date and time");
  }
  return *value;
}

std::string FormatDateNumber(std::string_view stored, std::string_view separator) {
  if (text::Utf8Length(stored) < 19 || text::Utf8Length(text::Trim(stored)) <= 18) return "";
  std::string number = text::FloatFixed(DateTimeTextToValue(stored), 5, false);
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  if (number.find_first_not_of('0') == std::string::npos) return "";
  if (const size_t point = number.find('.'); point != std::string::npos) {
    number.replace(point, 1, separator);
  }
  return number;
}

}  // namespace talvex::reports
