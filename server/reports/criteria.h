#pragma once
// The criteria of a report run: the rows a client gives through SetFilter, and the check of a
// document's values against them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvex::reports {

// One criterion row (SetFilter's columns 0 to 7, in this order).
struct TCriteriaQuery {
  std::string FKindName;      // the kind it applies to (compared with the upper-cased kind name)
  std::string FPropName;      // the property it compares
  std::string FOperator;      // one of kCompareOperators
  std::string FValue;         // comparison value for property kinds 1, 2, 3, 6, 7
  std::string FDisplayValue;  // comparison value for kinds 4 and 5; echo text of 4, 5, 7
  std::string FStatus;        // the status name a document of that kind must have
  int32_t FPropKind = 0;      // property kind code
  int32_t FPattern = 0;       // pattern code; 31 and 32 mark dates in the echo
};

// The operator names, by index.
inline constexpr std::array<std::string_view, 15> kCompareOperators = {
    "=", ">", "<", ">=", "<=", "<>", "начинается с", "содержит", "в списке",
    "значение не указано", "значение указано", "номер =", "MAX", "MIN", "<ERRER>"};
inline constexpr uint8_t kUnknownOperator = 14;

// The index of the name equal to `name` (exactly, letter case included); 14 ("<ERRER>") when
// none is.
uint8_t FindCompareOperator(std::string_view name);

// The document side of one comparison: a value as the walk delivered it, with its property's
// kind and pattern.
struct CompListType {
  std::string Value;
  uint8_t Kind = 0;
  int32_t Pattern = 0;
};
// The criterion side: operator index and comparison value.
struct Crit {
  uint8_t Op = 0;
  std::string Value;
};

// How a value compares, by its property's kind and pattern.
enum class CompareClass { kNone, kNumber, kText, kDate };
CompareClass ClassOf(uint8_t kind, int32_t pattern);

// Whether the values pass the criteria paired with them by position, in order: operators 11-14
// pass them all at once; 10 (value given) and 9 (value missing) decide at once; an empty
// comparison value fails; 0-5 compare by class (text: "=" on trimmed texts, the others on
// code page 1251 codes; number: decimal numbers, '.' read as ','; date: date keys as texts;
// none: passes), the first failing pair failing all; 6-8 pass. REQUIRES: equal lengths.
// text::ConvertError for a number comparison with a text that is no number.
bool EvaluateCriteria(std::span<const CompListType> values, std::span<const Crit> crits);

}  // namespace talvex::reports
