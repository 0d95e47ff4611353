/*
 * Tests the CP1251 conversions against themselves, glibc's iconv and named characters, and checks
 * how text with no CP1251 byte is replaced.
 */
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace talvex::text {
namespace {

TEST(Cp1251, EveryByteRoundTripsThroughADistinctCharacter) {
  std::string all;
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(byte);
    EXPECT_EQ(Utf8ToCp1251(utf8), byte) << "byte " << b;
    seen.insert(utf8);
    all += byte;
  }
  // 256 distinct results mean no two bytes share a character. Converting all bytes as one string
  // checks that a byte converts the same amid others.
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

// glibc's converter is an independent source for the table; it has no character for 0x98.
TEST(Cp1251, AgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 256; ++b) {
    if (b == 0x98) continue;
    char in[1] = {static_cast<char>(b)};
    // Eight bytes hold any single UTF-8 character, and the result is cut at outp, where iconv
    // stopped writing.
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inleft = 1, outleft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, in[0])), std::string(out, outp)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp1251, NamedCharactersBothWays) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"\xC0", "А"}, {"\xDF", "Я"}, {"\xE0", "а"}, {"\xFF", "я"},  {"\xA8", "Ё"},
      {"\xB8", "ё"}, {"\xB9", "№"}, {"\x88", "€"}, {"\x98", "\u0098"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2, world", "Привет, world"},
  };
  // Byte 0x98, which iconv lacks, maps to the control U+0098 and back.
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(c.bytes), c.utf8);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.bytes) << c.utf8;
  }
}

TEST(Cp1251, UnmappableAndInvalidInputBecomesQuestionMarks) {
  const struct {
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"A€日", "A\x88?"},
      {"😀", "?"},
      {"\xFF", "?"},
      {"\xE2\x82", "?"},          // € cut short: one invalid part
      {"\xE2\x82z", "?z"},
      {"\xC0\x80", "??"},         // overlong NUL
      {"\xED\xA0\x80", "???"},    // encoded surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // Each invalid part gives one '?': a truncated sequence one, an overlong pair two, an encoded
  // surrogate three. An embedded NUL byte passes through.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace talvex::text
