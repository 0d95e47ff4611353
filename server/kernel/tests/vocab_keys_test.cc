/*
 * Checks two parsers. ParseVocabCode accepts one integer, bare or single-quoted, with surrounding
 * spaces. ParseSqlLiteral accepts exactly one single-quoted literal and unescapes doubled quotes.
 * Any other input gives an empty optional, including appended SQL, a lone or unclosed quote, and a
 * number beyond 32 bits.
 */
#include "server/kernel/vocab_keys.h"

#include <gtest/gtest.h>

namespace talvex::kernel {
namespace {

TEST(VocabKeysTest, CodesAreIntegersBareOrQuoted) {
  struct Case {
    const char* text;
    std::optional<int32_t> code;
  };
  for (const Case& c : {Case{"12", 12}, Case{" '12' ", 12}, Case{"-3", -3}, Case{"", {}},
                        Case{"''", {}}, Case{"12)", {}}, Case{"'12", {}},
                        Case{"1 or 1=1", {}}, Case{"99999999999", {}}}) {
    EXPECT_EQ(ParseVocabCode(c.text), c.code) << c.text;
  }
}

TEST(VocabKeysTest, NamesAreOneSqlLiteral) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  for (const Case& c : {Case{"'Синий'", "Синий"}, Case{"'It''s'", "It's"}, Case{"''", ""},
                        Case{"Синий", {}}, Case{"'a' || 'b'", {}}, Case{"'a'')", {}},
                        Case{"'", {}}}) {
    EXPECT_EQ(ParseSqlLiteral(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace talvex::kernel
