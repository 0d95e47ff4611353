/*
 * Unit tests of the login handshake's pieces, run without a server. A random challenge is checked
 * over many draws for its length range, its characters and uniqueness. The challenge text is the
 * challenge followed by a date and time, with the time dropped at exact midnight. The digest is
 * checked against fixed hex texts, the version is cut to major.minor, and the default key's form
 * is pinned.
 */
#include "server/kernel/login_handshake.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/text/datetime.h"

namespace talvex::kernel {
namespace {

TEST(LoginHandshake, ChallengesSpanTheirLengthsAndCharactersAndNeverRepeat) {
  std::set<std::string> seen;
  std::set<char> characters;
  std::size_t shortest = 5000, longest = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string challenge = MakeChallenge();
    shortest = std::min(shortest, challenge.size());
    longest = std::max(longest, challenge.size());
    characters.insert(challenge.begin(), challenge.end());
    seen.insert(challenge);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_GE(shortest, 1000u);
  EXPECT_LE(longest, 1999u);
  // With uniform lengths, each draw misses the lowest hundred with chance 0.9, so all 200 miss
  // with about 0.9^200, well below one in a billion.
  EXPECT_LT(shortest, 1100u);  // 200 draws from 1000 lengths reach both ends' tenths
  EXPECT_GT(longest, 1900u);
  // ' ' is 32 and 'y' is 121, so the range holds 121 - 32 + 1 = 90 characters.
  ASSERT_EQ(characters.size(), 90u);  // every character of ' '..'y', and no other
  EXPECT_EQ(*characters.begin(), ' ');
  EXPECT_EQ(*characters.rbegin(), 'y');
}

TEST(LoginHandshake, ChallengeTextEndsWithTheDateAndTimeExceptAtMidnight) {
  EXPECT_EQ(ChallengeText("abc", text::EncodeDateTime(2026, 3, 7, 9, 5, 4, 321)),
            "abc07.03.2026 09:05:04");
  // Only a time of exactly 00:00:00.000 drops the time; one millisecond past it keeps "00:00:00",
  // and the milliseconds never show.
  EXPECT_EQ(ChallengeText("abc", text::EncodeDateTime(2026, 3, 7, 0, 0, 0, 0)), "abc07.03.2026");
  EXPECT_EQ(ChallengeText("", text::EncodeDateTime(2026, 12, 31, 0, 0, 0, 1)),
            "31.12.2026 00:00:00");
}

TEST(LoginHandshake, DigestOfPasswordAndHandshakeInCodePage1251) {
  // Each expectation is 32 upper-case hex characters; the Cyrillic password makes the result
  // depend on how the text is encoded before hashing.
  EXPECT_EQ(LoginDigest("a", "bc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(LoginDigest("", ""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(LoginDigest("Пароль", "key"), "467C0166DA4FBD13CA9F22AA34DEAF12");
}

TEST(LoginHandshake, MajorMinorIsTheTextBeforeTheSecondDot) {
  const struct {
    const char* version;
    const char* major_minor;
  } cases[] = {{"6.5.5.7", "6.5"}, {"6.5", ""},    {"6.5.", "6.5"}, {"", ""},
               {"..", "."},        {"10.22.1", "10.22"}, {"6", ""}};
  for (const auto& c : cases) EXPECT_EQ(MajorMinor(c.version), c.major_minor) << c.version;
}

TEST(LoginHandshake, DefaultKeyIs25LatinLettersAndDigits) {
  const std::string key = kDefaultHandshakeKey;
  ASSERT_EQ(key.size(), 25u);
  for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

}  // namespace
}  // namespace talvex::kernel
