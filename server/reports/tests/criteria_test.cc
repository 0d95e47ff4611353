#include "server/reports/criteria.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/errors.h"

namespace talvex::reports {
namespace {

TEST(Criteria, OperatorNamesMatchExactly) {
  for (size_t i = 0; i < kCompareOperators.size(); ++i) {
    EXPECT_EQ(FindCompareOperator(kCompareOperators[i]), i) << kCompareOperators[i];
  }
  for (const char* unknown : {"", "==", " =", "Содержит", "max", "значение  указано"}) {
    EXPECT_EQ(FindCompareOperator(unknown), kUnknownOperator) << unknown;
  }
}

TEST(Criteria, ClassesByKindAndPattern) {
  struct Case {
    uint8_t kind;
    int32_t pattern;
    CompareClass expected;
  };
  const Case cases[] = {
      {1, 2, CompareClass::kNumber},  {1, 15, CompareClass::kNumber}, {1, 4, CompareClass::kText},
      {1, 1012, CompareClass::kText}, {1, 31, CompareClass::kDate},   {1, 43, CompareClass::kDate},
      {1, 3, CompareClass::kNone},    {1, 0, CompareClass::kNone},    {0, 2, CompareClass::kNone},
      {2, 0, CompareClass::kText},    {7, 31, CompareClass::kText},   {10, 0, CompareClass::kText},
      {11, 0, CompareClass::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassOf(c.kind, c.pattern), c.expected) << int(c.kind) << "/" << c.pattern;
  }
}

// One value against one criterion.
bool One(const std::string& value, uint8_t kind, int32_t pattern, const char* op,
         const std::string& with) {
  const CompListType values[] = {{value, kind, pattern}};
  const Crit crits[] = {{FindCompareOperator(op), with}};
  return EvaluateCriteria(values, crits);
}

TEST(Criteria, OperatorsPerComparisonClass) {
  struct Case {
    const char* what;
    std::string value;
    uint8_t kind;
    int32_t pattern;
    const char* op;
    std::string with;
    bool passes;
  };
  const Case cases[] = {
      {"text = trims both", " abc ", 7, 0, "=", "abc  ", true},
      {"text = is exact in case", "Abc", 7, 0, "=", "abc", false},
      {"text > untrimmed", " b", 7, 0, ">", "a", false},
      {"text > by codes", "b", 7, 0, ">", "a", true},
      {"text <> untrimmed", "a ", 7, 0, "<>", "a", true},
      {"text <= equal", "a", 7, 0, "<=", "a", true},
      {"text codes of code page 1251: № below А", "№", 7, 0, "<", "А", true},
      {"text codes: Ё below А", "Ё", 7, 0, "<", "А", true},
      {"number = with a comma and a point", "1,50", 1, 2, "=", "1.5", true},
      {"number > numerically", "10", 1, 11, ">", "9", true},
      {"number < negative", "-2", 1, 12, "<", "-1,5", true},
      {"number >= blanks around", " 3 ", 1, 13, ">=", "3", true},
      {"number <>", "3", 1, 14, "<>", "3.0", false},
      {"date: the keys compare as texts", "01.03.2020", 1, 31, ">", "05.03.2020", true},
      {"date: equal keys", "1.3.2020^10:00:00", 1, 32, "=", "1.3.2020^10:00:00", true},
      {"date: a later hour", "01.03.2020^11:00:00", 1, 34, ">", "01.03.2020^10:00:00", true},
      {"class none passes", "x", 1, 3, "<", "a", true},
      {"kind 0 passes", "x", 0, 2, "=", "y", true},
      {"начинается с passes without comparing", "x", 7, 0, "начинается с", "y", true},
      {"содержит passes", "x", 7, 0, "содержит", "y", true},
      {"в списке passes", "x", 7, 0, "в списке", "y", true},
      {"значение не указано: an empty value", "", 7, 0, "значение не указано", "", true},
      {"значение не указано: a value", "x", 7, 0, "значение не указано", "", false},
      {"значение указано: a value", "x", 7, 0, "значение указано", "", true},
      {"значение указано: a blank is a value", " ", 7, 0, "значение указано", "", true},
      {"значение указано: empty", "", 7, 0, "значение указано", "y", false},
      {"an empty comparison value fails", "x", 7, 0, "=", "", false},
      {"an empty comparison value fails even for содержит", "x", 7, 0, "содержит", "", false},
      {"номер = passes", "x", 7, 0, "номер =", "", true},
      {"MAX passes", "x", 1, 2, "MAX", "", true},
      {"MIN passes", "x", 1, 2, "MIN", "", true},
      {"an unknown operator: <ERRER>, and true", "x", 7, 0, "like", "y", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(c.value, c.kind, c.pattern, c.op, c.with), c.passes) << c.what;
  }
}

TEST(Criteria, PairsInOrderTheFirstDecisionWins) {
  const CompListType values[] = {{"5", 1, 2}, {"a", 7, 0}, {"x", 7, 0}};
  // A failing pair fails all; a deciding operator decides before later pairs are seen.
  EXPECT_FALSE(EvaluateCriteria(values, std::vector<Crit>{{0, "5"}, {0, "b"}, {0, "x"}}));
  EXPECT_TRUE(EvaluateCriteria(values, std::vector<Crit>{{0, "5"}, {12, ""}, {0, "no"}}));
  EXPECT_TRUE(EvaluateCriteria(values, std::vector<Crit>{{0, "5"}, {10, ""}, {0, "no"}}));
  EXPECT_FALSE(EvaluateCriteria(values, std::vector<Crit>{{0, "6"}, {12, ""}, {0, "x"}}));
  EXPECT_TRUE(EvaluateCriteria(values, std::vector<Crit>{{0, "5"}, {0, "a"}, {0, "x"}}));
  EXPECT_TRUE(EvaluateCriteria({}, {}));
}

TEST(Criteria, ANumberThatCannotBeReadFailsTheComparison) {
  for (const char* text : {"abc", "1,2,3", "", "1e", "inf", "0x10"}) {
    const CompListType values[] = {{text, 1, 2}};
    const Crit crits[] = {{0, "1"}};
    EXPECT_THROW(EvaluateCriteria(values, crits), text::ConvertError) << text;
  }
  const CompListType values[] = {{"1", 1, 2}};
  const Crit crits[] = {{1, "один"}};
  EXPECT_THROW(EvaluateCriteria(values, crits), text::ConvertError);
}

}  // namespace
}  // namespace talvex::reports
