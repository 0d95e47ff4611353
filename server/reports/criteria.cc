/*
 * Decides whether a document's values meet a report's criteria. EvaluateCriteria walks values and
 * criteria pairwise and hands operators 0-5 to Compare. Compare picks how to compare through
 * ClassOf, and Passes turns the three-way result into a yes or no for the operator.
 */
#include "server/reports/criteria.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <initializer_list>

#include "platform/text/cp1251.h"
#include "platform/text/errors.h"
#include "platform/text/strings.h"
#include "server/reports/report_dates.h"

namespace talvex::reports {
namespace {

bool OneOf(int32_t value, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A decimal number with ',' as its separator, '.' counting as ',' too.
double Number(std::string_view text) {
  // Each ',' becomes '.' because from_chars reads only '.': " 1,5 " becomes "1.5", that is 1.5,
  // while "1,5,0" becomes "1.5.0", which stops early and throws.
  std::string number(text::Trim(text));
  std::replace(number.begin(), number.end(), ',', '.');
  const char* first = number.data();
  const char* last = first + number.size();
  // from_chars accepts no leading '+', so one is skipped: "+2" reads as 2.
  if (first != last && *first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Infinities and NaN are rejected as well, so the later <=> of two numbers is never unordered.
  if (number.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
    throw text::ConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

// Texts ordered by their code page 1251 codes.
std::strong_ordering CompareCodes(std::string_view a, std::string_view b) {
  const std::string x = text::Utf8ToCp1251(a), y = text::Utf8ToCp1251(b);
  // The bytes are compared as unsigned, so code page letters above 127 order after ASCII.
  const auto* px = reinterpret_cast<const unsigned char*>(x.data());
  const auto* py = reinterpret_cast<const unsigned char*>(y.data());
  return std::lexicographical_compare_three_way(px, px + x.size(), py, py + y.size());
}

// Operator indexes 0-4 mean =, >, <, >=, <=. Any other index tests inequality.
template <class Ordering>
bool Passes(uint8_t op, Ordering order) {
  switch (op) {
    case 0: return order == 0;
    case 1: return order > 0;
    case 2: return order < 0;
    case 3: return order >= 0;
    case 4: return order <= 0;
    default: return order != 0;
  }
}

bool Compare(uint8_t op, const CompListType& value, const std::string& with) {
  switch (ClassOf(value.Kind, value.Pattern)) {
    case CompareClass::kText:
      // Only equality trims. The ordering operators compare the untrimmed texts.
      if (op == 0) return text::Trim(value.Value) == text::Trim(with);
      return Passes(op, CompareCodes(value.Value, with));
    case CompareClass::kNumber:
      return Passes(op, Number(value.Value) <=> Number(with));
    case CompareClass::kDate:
      return Passes(op, CompareCodes(DateTextToNumber(value.Value).Text(),
                                     DateTextToNumber(with).Text()));
    case CompareClass::kNone:
      break;
  }
  return true;
}

}  // namespace

uint8_t FindCompareOperator(std::string_view name) {
  const auto found = std::find(kCompareOperators.begin(), kCompareOperators.end(), name);
  return found == kCompareOperators.end()
             ? kUnknownOperator
             : static_cast<uint8_t>(found - kCompareOperators.begin());
}

CompareClass ClassOf(uint8_t kind, int32_t pattern) {
  if (kind == 1) {
    // Kind 1 is split by pattern. For example, pattern 12 compares as a number, 4 as text, 31 as a
    // date, and an unlisted pattern as kNone.
    if (OneOf(pattern, {2, 11, 12, 13, 14, 15})) return CompareClass::kNumber;
    if (OneOf(pattern, {4, 5, 33, 35, 36, 37, 38, 42, 1010, 1011, 1012})) {
      return CompareClass::kText;
    }
    if (OneOf(pattern, {31, 32, 34, 39, 40, 41, 43})) return CompareClass::kDate;
    return CompareClass::kNone;
  }
  return kind >= 2 && kind <= 10 ? CompareClass::kText : CompareClass::kNone;
}

bool EvaluateCriteria(std::span<const CompListType> values, std::span<const Crit> crits) {
  for (size_t i = 0; i < values.size() && i < crits.size(); ++i) {
    const uint8_t op = crits[i].Op;
    // Operators 9 to 14 end the walk at this pair, and later pairs are never checked. For example,
    // criteria {(9, ""), (0, "a")} answer only whether the first value is empty.
    if (op >= 11) return true;
    if (op == 10) return !values[i].Value.empty();
    if (op == 9) return values[i].Value.empty();
    // This check comes after 9 and 10, which need no comparison value. Operators 6-8 with a value
    // pass without comparing.
    if (crits[i].Value.empty()) return false;
    if (op <= 5 && !Compare(op, values[i], crits[i].Value)) return false;
  }
  return true;
}

}  // namespace talvex::reports
