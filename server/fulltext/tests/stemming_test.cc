// WordCodes, endings, look-alike folding and stems, byte for byte in code page 1251.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp1251.h"
#include "server/fulltext/stemming.h"
#include "server/fulltext/word_code.h"

namespace talvex::fulltext {
namespace {

// The stemming functions work on code page 1251 bytes, so each UTF-8 literal in these tests goes
// through B before it is passed or compared.
std::string B(const std::string& utf8) { return text::Utf8ToCp1251(utf8); }

// Worked digits from the cases: 126 is "01000" and 15876 = 126 * 126 is "00100", the lowest digit
// first; digit 10 shows as A, 36 as a, 62 as А and 125 as я.
TEST(WordCode, IsBase126LeastSignificantFirstFilledToFiveCharacters) {
  struct Case {
    int64_t id;
    std::string bytes;  // code page 1251
    std::string utf8;
  };
  for (const Case& c : {
           Case{0, "00000", "00000"},
           Case{1, "10000", "10000"},
           Case{10, "A0000", "A0000"},
           Case{36, "a0000", "a0000"},
           Case{62, "\xC0" "0000", "А0000"},  // Cyrillic capital А
           Case{125, "\xFF" "0000", "я0000"},
           Case{126, "01000", "01000"},
           Case{15876, "00100", "00100"},
           Case{126LL * 126 * 126 * 126 * 126 - 1, "\xFF\xFF\xFF\xFF\xFF", "яяяяя"},
           Case{126LL * 126 * 126 * 126 * 126, "000001", "000001"},
           Case{2147483647, "15\xC6\xC3" "8", "15ЖГ8"},
       }) {
    EXPECT_EQ(EncodeWordCode(c.id), c.bytes) << c.id;
    EXPECT_EQ(text::Cp1251ToUtf8(EncodeWordCode(c.id)), c.utf8) << c.id;
  }
  // A negative id has no code and throws std::out_of_range.
  EXPECT_THROW(EncodeWordCode(-300), std::out_of_range);
}

TEST(WordEndings, HoldTheFiftyEightEndingsAndNothingElse) {
  // Listed in another order than the sorted table, so each ending is checked by membership alone;
  // the count below guards against a dropped or added entry.
  const char* endings[] = {
      "а",  "ам", "ами", "ах", "ая", "е",  "его", "ее", "ей",  "ем", "ему", "ею",
      "и",  "ие", "ием", "еем", "еям", "еях", "ией", "ии", "ий", "им", "ими", "их",
      "ию", "ия", "иях", "й",  "о",  "ого", "ое", "ой", "ом",  "ому", "ою", "у",
      "ую", "ы",  "ые",  "ый", "ым", "ыми", "ых", "ь",  "ью",  "ья", "ю",  "юю",
      "я",  "ям", "ями", "ях", "s",  "es", "ies", "e",  "y",   "i"};
  EXPECT_EQ(std::size(endings), 58u);
  for (const char* ending : endings) EXPECT_TRUE(IsWordEnding(B(ending))) << ending;
  // Refused: the empty tail, a four-byte tail ("ями " with its blank), an upper-case letter and ё,
  // none of which the table holds.
  for (const char* other : {"", "ов", "ть", "a", "ing", "ё", "ями ", "Я"}) {
    EXPECT_FALSE(IsWordEnding(B(other))) << other;
  }
}

TEST(Stemming, FoldsLookalikesOnlyInWordsMoreThanAQuarterCyrillic) {
  struct Case {
    const char* word;
    const char* folded;
  };
  for (const Case& c : {
           // One byte per letter in code page 1251, so the quarter is counted in letters: "cтoл"
           // has 2 Cyrillic of 4, and 2 > 4 / 4 = 1 folds it.
           Case{"cтoл", "стол"},                      // Latin c and o among Cyrillic
           Case{"table", "table"},                    // no Cyrillic letter
           Case{"aбc", "абс"},                        // 1 > 3 / 4 = 0
           Case{"tablицы", "тавlицы"},                // 3 > 7 / 4 = 1; l has no look-alike
           Case{"abcehkmoptxыыы", "abcehkmoptxыыы"},  // 3 > 14 / 4 = 3 is false
           Case{"abcehkmoptxыыыы", "авсенкмортхыыыы"},
           Case{"2005", "2005"},
       }) {
    EXPECT_EQ(FoldLatinLookalikes(B(c.word)), B(c.folded)) << c.word;
  }
}

// Lengths are tried 3, 2, 1 and the first match wins, so the longest ending is taken.
TEST(Stemming, StripsTheLongestEndingOfThreeTwoOrOneCharacters) {
  struct Case {
    const char* word;
    const char* stripped;
  };
  for (const Case& c : {
           Case{"документы", "документ"},
           Case{"архива", "архив"},
           Case{"красного", "красн"},  // "ого" before "о"
           Case{"плана", "план"},
           Case{"tables", "tabl"},      // "es"
           Case{"stories", "stor"},     // "ies"
           Case{"стол", "стол"},
           Case{"ее", "ее"},            // tried whole against 3: an ending, nothing deleted
           Case{"а", "а"},
           Case{"ям", "ям"},
           Case{"уж", "уж"},            // no ending at all
           Case{"иях", ""},             // the whole word is the ending of 3
           Case{"бы", "б"},             // tried whole: "бы" no; then "ы"
       }) {
    std::string word = B(c.word);
    StripWordEnding(word);
    EXPECT_EQ(word, B(c.stripped)) << c.word;
  }
}

// "бы" would leave 1 character and "иях" none, so both stay whole; 40 б with "ами" lose the ending
// to 40 and are then cut to 30.
TEST(Stemming, KeepsShortWordsWholeAndCutsLongStemsToThirty) {
  const std::string forty(40, static_cast<char>(0xE1));  // "б" forty times: no ending
  struct Case {
    std::string word;
    std::string stem;
  };
  for (const Case& c : {
           Case{B("документы"), B("документ")},
           Case{B("бы"), B("бы")},        // "б" alone would be left
           Case{B("иях"), B("иях")},
           Case{B("cтoлы"), B("стол")},   // folded, then stripped
           Case{forty, forty.substr(0, 30)},
           Case{forty + B("ами"), forty.substr(0, 30)},
           Case{B("2005"), B("2005")},
       }) {
    // Converted back to UTF-8 only so a failure message is readable.
    EXPECT_EQ(WordStem(c.word), c.stem) << text::Cp1251ToUtf8(c.word);
  }
}

TEST(Stemming, LatinWordsStartWithNoDigitAndHoldNoCyrillicLetter) {
  struct Case {
    const char* word;
    bool latin;
  };
  // Only the first character is checked for a digit, so "x2" counts as Latin and "2x" does not;
  // "_" passes because it is neither a digit nor Cyrillic.
  for (const Case& c : {Case{"table", true}, Case{"x2", true}, Case{"2x", false},
                        Case{"2005", false}, Case{"tablе", false},  // Cyrillic е
                        Case{"_", true}}) {
    EXPECT_EQ(IsLatinWord(B(c.word)), c.latin) << c.word;
  }
}

}  // namespace
}  // namespace talvex::fulltext
