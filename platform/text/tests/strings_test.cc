/*
 * Checks the text helpers: trimming, case mapping and case-insensitive comparison over ASCII and
 * Cyrillic, integer parsing in decimal, $ and 0x hexadecimal and signed forms, with and without a
 * default, and FloatToStr's fifteen-significant-digit output.
 */
#include "platform/text/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace talvex::text {
namespace {

TEST(Strings, TrimDropsBlanksAndControlsAtBothEnds) {
  // Controls such as \x01 are trimmed like blanks, while the Cyrillic letters inside stay.
  EXPECT_EQ(Trim("  \t\r\n Ёж \x01"), "Ёж");
  EXPECT_EQ(Trim(" a b "), "a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(Strings, CaseMappingCoversAsciiAndCyrillic) {
  const char* lower = "abcxyz абвгдеёжзийклмнопрстуфхцчшщъыьэюя їґђў";
  const char* upper = "ABCXYZ АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ЇҐЂЎ";
  EXPECT_EQ(UpperCase(lower), upper);
  EXPECT_EQ(LowerCase(upper), lower);
  // ß and № pass through unchanged while the letters around them change.
  EXPECT_EQ(UpperCase("Hello, Мир! №5 ß"), "HELLO, МИР! №5 ß");
  // The literals are split so that the \xFF and \x82 escapes do not swallow the following letters,
  // which are hex digits.
  EXPECT_EQ(UpperCase("a\xFF" "b\xE2\x82"), "A\xFF" "B\xE2\x82");  // invalid bytes kept
}

TEST(Strings, SameTextIgnoresCaseOnly) {
  EXPECT_TRUE(SameText("Ёлка Tree", "ёЛКА tREE"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("abc", "abd"));
  // е and ё are distinct letters, not case variants, and a trailing blank makes two texts differ.
  EXPECT_FALSE(SameText("е", "ё"));
  EXPECT_FALSE(SameText("abc", "abc "));
}

TEST(Strings, IntegerText) {
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  const struct {
    const char* text;
    int value;
  } good[] = {{"0", 0},          {"-12", -12},  {"+7", 7},
              {"  42", 42},      {"$1F", 31},   {"0x1f", 31},
              {"-$10", -16},     {"007", 7},    {"2147483647", 2147483647},
              {"-2147483648", std::numeric_limits<int>::min()}};
  for (const auto& c : good) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // The default 99 differs from every good value, so a wrongly taken fallback would show.
    EXPECT_EQ(StrToIntDef(c.text, 99), c.value) << c.text;
  }
  // Leading blanks are allowed but trailing ones are not, a bare sign or hex prefix is not a
  // number, and one past either int bound is rejected rather than wrapped.
  for (const char* bad : {"", " ", "12 ", "1a", "2147483648", "-2147483649", "--1", "$", "0x",
                          "1.0", "+", "$G"}) {
    EXPECT_THROW(StrToInt(bad), ConvertError) << bad;
    EXPECT_EQ(StrToIntDef(bad, 99), 99) << bad;
  }
  try {
    StrToInt("12 ");
    ADD_FAILURE();
  } catch (const ConvertError& e) {
    // The message quotes the input unchanged, trailing blank included.
    EXPECT_STREQ(e.what(), "'12 ' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(StrToInt64("9223372036854775808"), ConvertError);
}

// The exponent form has no plus sign or padding, -0.0 prints as 0, and 999999999999999.9 rounded
// to fifteen digits carries over to 1E15.
TEST(Strings, FloatToStrGivesFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},           {0.1 + 0.2, "0.3"},        {-2.5, "-2.5"},
      {100, "100"},           {0, "0"},                  {-0.0, "0"},
      {1e20, "1E20"},         {1.5e-7, "1.5E-7"},        {0.00012, "0.00012"},
      {1.0 / 3, "0.333333333333333"},                    {2.0 / 3, "0.666666666666667"},
      {123456789012345678.0, "1.23456789012346E17"},     {999999999999999.9, "1E15"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace talvex::text
