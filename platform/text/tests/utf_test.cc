/*
 * Checks the UTF conversions: round trips between UTF-8, UTF-16 and wide strings, including a
 * character outside the BMP, U+FFFD for lone surrogates and for invalid UTF-8, and character
 * counts and prefixes of UTF-8.
 */
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace talvex::text {
namespace {

TEST(Utf, Utf16RoundTripIncludingSurrogatePairs) {
  const std::string utf8 = "a Ёж № 😀 €";
  const std::u16string utf16 = u"a Ёж № 😀 €";
  EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

// The broker's wide strings are UTF-16 code units in wchar_t; a broker holding UCS-4 hands
// over whole code points, which read as well.
TEST(Utf, WideStringsAreUtf16UnitsAndReadEitherForm) {
  const std::string utf8 = "a Ёж № 😀 €";
  // The emoji appears as the surrogate pair D83D DE00, one unit per wchar_t.
  const std::wstring units{L'a', L' ', L'Ё', L'ж', L' ', L'№', L' ', wchar_t(0xD83D),
                           wchar_t(0xDE00), L' ', L'€'};
  EXPECT_EQ(Utf8ToWide(utf8), units);
  EXPECT_EQ(WideToUtf8(units), utf8);
  // With a 4-byte wchar_t this literal holds the emoji as one whole code point, the UCS-4 form,
  // and it converts to the same UTF-8.
  EXPECT_EQ(WideToUtf8(L"a Ёж № 😀 €"), utf8);
}

TEST(Utf, LoneSurrogatesAndBadWideValuesBecomeReplacementChars) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\uFFFDb");
  // A low surrogate with nothing before it and a high surrogate at the end each stand alone.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xD83D)}), "\uFFFD\uFFFD");
  // 0x110000 lies past the last code point, and 0xDFFF is a lone low surrogate.
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0x110000), wchar_t(0xDFFF)}), "\uFFFD\uFFFD");
  EXPECT_EQ(WideToUtf8(std::wstring{wchar_t(0xD83D), L'x'}), "\uFFFDx");
}

// F4 admits only 80 to 8F as its second byte, so F4 90 80 80 breaks right after the lead and each
// of the three continuation bytes becomes its own replacement.
TEST(Utf, InvalidUtf8ReplacesEachMaximalInvalidPart) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xE2\x82", u"\uFFFD"},
      {"\xE2\x82" "A", u"\uFFFDA"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xC1\xBF", u"\uFFFD\uFFFD"},                      // overlong
      {"\x80\xBF", u"\uFFFD\uFFFD"},                      // stray continuations
      {"\xFE", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf, LengthAndPrefixCountCharacters) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("Ёжик😀"), 5u);
  // The split literal keeps A out of the \x82 escape; the truncated sequence counts as one
  // character.
  EXPECT_EQ(Utf8Length("\xE2\x82" "A"), 2u);
  EXPECT_EQ(Utf8Prefix("Ёжик😀", 2), "Ёж");
  EXPECT_EQ(Utf8Prefix("Ёжик😀", 5), "Ёжик😀");
  EXPECT_EQ(Utf8Prefix("Ёжик😀", 50), "Ёжик😀");
  EXPECT_EQ(Utf8Prefix("Ёжик", 0), "");
}

}  // namespace
}  // namespace talvex::text
