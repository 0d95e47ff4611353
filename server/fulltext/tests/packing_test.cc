// Packing on an in-memory glossary with fixed ids: PackedTexts, view texts and search queries,
// byte for byte in UTF-8 and in code page 1251; glossary rounds and failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/text/cp1251.h"
#include "server/fulltext/tests/memory_glossary.h"
#include "server/fulltext/text_packer.h"

namespace talvex::fulltext {
namespace {

using testing::MemoryGlossary;

// Stems with ids whose codes show every part of the alphabet. New stems get 1000 (ш7000),
// 1001 (щ7000), 1002 (ъ7000) ...
std::map<std::string, int64_t> FixedIds() {
  return {{"документ", 1},  // 10000
          {"архив", 10},    // A0000
          {"пример", 62},   // А0000
          {"текст", 125},   // я0000
          {"стол", 126},    // 01000
          {"отчет", 36},    // a0000
          {"план", 15876},  // 00100
          {"tabl", 200},    // М1000
          {"tables", 201},  // Н1000
          {"2005", 2147483647},  // 15ЖГ8
          {"ее", 2}};       // 20000
}

class PackingTest : public ::testing::Test {
 protected:
  MemoryGlossary glossary_{FixedIds()};
  std::vector<std::string> lines_;
  TextPacker packer_{glossary_, [this](const std::string& line) { lines_.push_back(line); }};
};

TEST_F(PackingTest, StoredTextsPackToTheCodesOfTheirStems) {
  struct Case {
    const char* text;
    const char* packed;       // UTF-8
    std::string packed_1251;  // the same in code page 1251
  };
  for (const Case& c : {
           Case{"", "", ""},
           Case{"Документы Архива", "10000 A0000", "10000 A0000"},
           Case{"документ архив", "10000 A0000", "10000 A0000"},
           Case{"Пример, текст.", "А0000 я0000", "\xC0" "0000 \xFF" "0000"},
           Case{"cтoл", "01000", "01000"},  // Latin c and o among Cyrillic letters
           Case{"ее", "20000", "20000"},
           Case{"2005", "15ЖГ8", "15\xC6\xC3" "8"},
           Case{"  Отчет\t\r\nплана  ", "a0000 00100", "a0000 00100"},
           Case{"(отчет)[план]{2005}", "a0000 00100 15ЖГ8", "a0000 00100 15\xC6\xC3" "8"},
           Case{"TABLES, Table", "М1000 М1000", "\xCC" "1000 \xCC" "1000"},
           Case{"отчет отчет", "a0000 a0000", "a0000 a0000"},
           Case{"\x01\x7f.,;", "", ""},
       }) {
    const std::string packed = packer_.PackText(c.text);
    EXPECT_EQ(packed, c.packed) << c.text;
    EXPECT_EQ(text::Utf8ToCp1251(packed), c.packed_1251) << c.text;
  }
  EXPECT_EQ(glossary_.insert_rounds, 0);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PackingTest, ViewTextsLoseControlsAndTheBytesFrom126To191) {
  struct Case {
    const char* text;
    const char* view;
    const char* packed;
  };
  for (const Case& c : {
           Case{"a  b", "a b ", nullptr},  // the length stays: the freed blank moves to the end
           Case{"a\tb\r\nc", "a b c ", nullptr},
           Case{"Пример, текст.", "Пример, текст.", "А0000 я0000"},
           Case{"a\x01\x1f" "b", "ab", nullptr},
           // Without a code page 1251 form: '?', kept in the view and blanked for packing.
           Case{"план✓отчет", "план?отчет", "00100 a0000"},
       }) {
    const PackedText result = packer_.GetPackedText(c.text);
    EXPECT_EQ(result.view, c.view) << c.text;
    if (c.packed != nullptr) {
      EXPECT_EQ(result.packed, c.packed) << c.text;
    }
  }
}

TEST_F(PackingTest, YoGuillemetsDashesAndNumeroSignAreDeletedNotBlanked) {
  const PackedText result = packer_.GetPackedText("ёлка «план» a—b №5 ~");
  EXPECT_EQ(result.view, "лка план ab 5 ");
  EXPECT_EQ(text::Utf8ToCp1251(result.view), "\xEB\xEA\xE0 \xEF\xEB\xE0\xED ab 5 ");
  // The new stems in one round, in ascending order: 5 1000, ab 1001, лк 1002.
  EXPECT_EQ(glossary_.inserted, (std::vector<std::string>{"5", "ab", "лк"}));
  EXPECT_EQ(result.packed, "ъ7000 00100 щ7000 ш7000");
  EXPECT_EQ(packer_.PackSearchQuery("«План» — №"), "00100");
}

TEST_F(PackingTest, NewStemsAreAddedInOneSortedRoundAndThenKnown) {
  const std::string forty(40, 'q');
  const std::string text = "Новые слова " + forty + " и старые документы, новые слова";
  const std::string packed = packer_.PackText(text);
  // In ascending UTF-8 order: q*30 1000, и 1001, нов 1002, слов 1003, стар 1004.
  EXPECT_EQ(glossary_.inserted,
            (std::vector<std::string>{std::string(30, 'q'), "и", "нов", "слов", "стар"}));
  EXPECT_EQ(glossary_.insert_rounds, 1);
  EXPECT_EQ(packed, "ъ7000 ы7000 ш7000 щ7000 ь7000 10000 ъ7000 ы7000");
  EXPECT_EQ(packer_.PackText(text), packed);
  EXPECT_EQ(glossary_.insert_rounds, 1);
}

TEST_F(PackingTest, SearchTextsBecomeQueriesOverCodes) {
  struct Case {
    const char* text;
    const char* query;
  };
  for (const Case& c : {
           Case{"Документы Архива", "10000 A0000"},  // as the stored text packs
           Case{"отчет и план", "a0000 & 00100"},
           Case{"отчет или план", "a0000 | 00100"},
           Case{"отчет без плана", "a0000 ~ 00100"},
           Case{"отчет and not план", "a0000 ~ 00100"},
           Case{"отчет вместе с планом", "a0000 & 00100"},
           Case{"отчет, план", "a0000 & 00100"},
           Case{"(Отчет | план) & 2005", "( a0000 | 00100 ) & 15ЖГ8"},
           Case{"cтoл", "01000"},
           Case{"неведомое", "00000"},
           Case{"tables", "М1000=Н1000"},  // stripped and whole, both known
           Case{"table", "М1000"},         // the whole form unknown
           Case{"tabl", "М1000"},          // both forms one stem
           Case{"отчет ~план", "a0000 00100"},  // a typed tilde is deleted
           // Quote marks (apostrophes and braces among them) only cut segments.
           Case{"\"отчет\" план", "a0000  00100"},
           Case{"'отчет' {план}", "a0000   00100"},
           Case{"отчет \"план", ""},  // an odd number of quote marks
           Case{"\"\"\"", ""},
           Case{"и или \"\" ~ ,", ""},  // operators and quote marks alone
           Case{"", ""},
       }) {
    EXPECT_EQ(packer_.PackSearchQuery(c.text), c.query) << c.text;
  }
  EXPECT_EQ(glossary_.insert_rounds, 0);
  EXPECT_EQ(text::Utf8ToCp1251(packer_.PackSearchQuery("tables")), "\xCC" "1000=\xCD" "1000");
}

// `word` n times, each followed by `separator`.
std::string Repeated(const std::string& word, std::size_t n, const std::string& separator = " ") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += word + separator;
  return text;
}

TEST_F(PackingTest, SearchTextsPastTheirBoundsAreRefusedBeforeTheirWordsAreLookedUp) {
  const std::string too_long = "ORA-29902: text query too large: the search text holds " +
                               std::to_string(kMaxSearchTextBytes + 1) + " bytes, more than " +
                               std::to_string(kMaxSearchTextBytes);
  const std::string too_many = "ORA-29902: text query too large: more than 1000 words";
  struct Case {
    std::string text;
    std::string refusal;  // empty: packed
    int lookups;          // of the glossary, one per segment packed
  };
  const Case cases[] = {
      {std::string(kMaxSearchTextBytes, 'x'), "", 1},
      {std::string(kMaxSearchTextBytes + 1, 'x'), too_long, 0},
      {std::string(kMaxSearchTextBytes + 1, '('), too_long, 0},
      {Repeated("отчет", 1000), "", 1},
      {Repeated("отчет", 1001), too_many, 0},
      // Operator words and marks become no codes; quoted segments count with the others.
      {Repeated("отчет", 1000, " и ") + "((\"\"))", "", 1},
      {Repeated("отчет", 999) + "\"отчет план\"", too_many, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    glossary_.lookups = 0;
    if (c.refusal.empty()) {
      EXPECT_FALSE(packer_.PackSearchQuery(c.text).empty());
    } else {
      try {
        packer_.PackSearchQuery(c.text);
        ADD_FAILURE() << "packed";
      } catch (const ContainsRefused& e) {
        EXPECT_EQ(e.what(), c.refusal);
      }
    }
    EXPECT_EQ(glossary_.lookups, c.lookups);
  }
}

// `count` different words, "w0 w1 ...".
std::string DifferentWords(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "w" + std::to_string(i) + " ";
  return text;
}

TEST_F(PackingTest, StoredTextsPastTheirBoundsPackToNothingWithTheirLine) {
  struct Case {
    std::string text;
    std::string line;  // empty: packed
  };
  const Case cases[] = {
      {std::string(kMaxStoredTextBytes, 'x'), ""},
      {std::string(kMaxStoredTextBytes + 1, 'x'),
       "GetPackedText() : the text holds " + std::to_string(kMaxStoredTextBytes + 1) + " bytes, more than " +
           std::to_string(kMaxStoredTextBytes)},
      {DifferentWords(kMaxStoredTextStems), ""},
      {DifferentWords(kMaxStoredTextStems + 1),
       "SplitSentence() : the text holds more than " + std::to_string(kMaxStoredTextStems) + " different words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    lines_.clear();
    glossary_.inserted.clear();
    const PackedText packed = packer_.GetPackedText(c.text);
    EXPECT_EQ(packed.packed.empty(), !c.line.empty());
    EXPECT_EQ(lines_, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    if (!c.line.empty()) {
      EXPECT_TRUE(glossary_.inserted.empty());
    }
  }
}

TEST_F(PackingTest, GlossaryFailuresPackTheirWordsAsUnknownWithAProtocolLine) {
  glossary_.fail_inserts = true;
  EXPECT_EQ(packer_.PackText("документ новый"), "10000 00000");
  EXPECT_EQ(lines_, (std::vector<std::string>{"Ошибка при добавлении слова в glossary : insert failed"}));

  lines_.clear();
  glossary_.fail_lookups = true;
  EXPECT_EQ(packer_.PackText("документ новый"), "00000 00000");
  EXPECT_EQ(packer_.PackSearchQuery("отчет и план"), "00000 & 00000");
  EXPECT_EQ(lines_, (std::vector<std::string>(
                        2, "Ошибка при получении кода слова в glossary : lookup failed")));
  EXPECT_TRUE(glossary_.inserted.empty());
}

}  // namespace
}  // namespace talvex::fulltext
