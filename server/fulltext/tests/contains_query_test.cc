// The packed query as the database searches it: precedence and grouping, the index's tsquery
// (never narrower than the exact condition), the exact condition with its phrase patterns, the
// refusals; the all-words form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/fulltext/contains_query.h"

namespace talvex::fulltext {
namespace {

struct Case {
  const char* packed;
  const char* tsquery;    // without the long-text lexeme
  const char* condition;  // over column c, patterns bound as :P
  std::vector<std::string> patterns;
};

TEST(ContainsQueryTest, PrecedenceGroupsAndPhrases) {
  const Case cases[] = {
      {"A0000", "'A0000'", "c ~ (cast(:P as text[]))[1]", {"(^| )A0000( |$)"}},
      // "&" binds tighter than "|".
      {"a0000 | b0000 & c0000", "('a0000' | ('b0000' & 'c0000'))",
       "(c ~ (cast(:P as text[]))[1] or (c ~ (cast(:P as text[]))[2] and c ~ (cast(:P as text[]))[3]))",
       {"(^| )a0000( |$)", "(^| )b0000( |$)", "(^| )c0000( |$)"}},
      // "~" binds tighter than "&".
      {"a0000 ~ b0000 & c0000", "(('a0000' & !'b0000') & 'c0000')",
       "((c ~ (cast(:P as text[]))[1] and not c ~ (cast(:P as text[]))[2]) and c ~ (cast(:P as text[]))[3])",
       {"(^| )a0000( |$)", "(^| )b0000( |$)", "(^| )c0000( |$)"}},
      // "=" tighter than adjacency: a phrase of (abc or def) then ghi, looked up as its pairs;
      // then an equivalence.
      {"abc00=def00 ghi00 & jkl00=mno00", "(('abc00.ghi00' | 'def00.ghi00') & ('jkl00' | 'mno00'))",
       "(c ~ (cast(:P as text[]))[1] and c ~ (cast(:P as text[]))[2])",
       {"(^| )(abc00|def00) +ghi00( |$)", "(^| )(jkl00|mno00)( |$)"}},
      // Groups of either kind change the order; left to right otherwise.
      {"( a0000 | b0000 ) & c0000", "(('a0000' | 'b0000') & 'c0000')",
       "((c ~ (cast(:P as text[]))[1] or c ~ (cast(:P as text[]))[2]) and c ~ (cast(:P as text[]))[3])",
       {"(^| )a0000( |$)", "(^| )b0000( |$)", "(^| )c0000( |$)"}},
      {"a0000 ~ [ b0000 | c0000 ]", "('a0000' & !('b0000' | 'c0000'))",
       "(c ~ (cast(:P as text[]))[1] and not (c ~ (cast(:P as text[]))[2] or c ~ (cast(:P as text[]))[3]))",
       {"(^| )a0000( |$)", "(^| )b0000( |$)", "(^| )c0000( |$)"}},
      {"a0000 | b0000 | c0000", "(('a0000' | 'b0000') | 'c0000')",
       "((c ~ (cast(:P as text[]))[1] or c ~ (cast(:P as text[]))[2]) or c ~ (cast(:P as text[]))[3])",
       {"(^| )a0000( |$)", "(^| )b0000( |$)", "(^| )c0000( |$)"}},
      // Two codes are adjacent exactly where their pair is: not such a phrase excludes its pair.
      {"a0000 ~ b0000 c0000", "('a0000' & !'b0000.c0000')",
       "(c ~ (cast(:P as text[]))[1] and not c ~ (cast(:P as text[]))[2])",
       {"(^| )a0000( |$)", "(^| )b0000 +c0000( |$)"}},
      // A longer phrase is each of its pairs, which a text may hold apart: not it excludes
      // nothing by the index, the left side alone narrows.
      {"a0000 ~ b0000 c0000 d0000", "'a0000'",
       "(c ~ (cast(:P as text[]))[1] and not c ~ (cast(:P as text[]))[2])",
       {"(^| )a0000( |$)", "(^| )b0000 +c0000 +d0000( |$)"}},
      {"a0000 b0000=c0000 d0000", "(('a0000.b0000' | 'a0000.c0000') & ('b0000.d0000' | 'c0000.d0000'))",
       "c ~ (cast(:P as text[]))[1]", {"(^| )a0000 +(b0000|c0000) +d0000( |$)"}},
      // Past kMaxPairLexemes alternatives a pair is looked up as its two positions' codes.
      {"a0000=b0000=c0000=d0000=e0000 f0000=g0000=h0000=i0000",
       "(('a0000' | 'b0000' | 'c0000' | 'd0000' | 'e0000') & ('f0000' | 'g0000' | 'h0000' | 'i0000'))",
       "c ~ (cast(:P as text[]))[1]",
       {"(^| )(a0000|b0000|c0000|d0000|e0000) +(f0000|g0000|h0000|i0000)( |$)"}},
      // Codes that differ by case stay apart; Cyrillic code digits pass.
      {"Аб000 аб000", "'Аб000.аб000'", "c ~ (cast(:P as text[]))[1]", {"(^| )Аб000 +аб000( |$)"}},
      {"00000", "'00000'", "c ~ (cast(:P as text[]))[1]", {"(^| )00000( |$)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const ContainsQuery q(c.packed);
    EXPECT_EQ(q.TsQuery(), std::string(c.tsquery) + " | '~'");
    EXPECT_EQ(q.Condition("c", "P"), c.condition);
    EXPECT_EQ(q.Patterns(), c.patterns);
  }
  EXPECT_EQ(ContainsQuery("a0000 b0000=c0000 | d0000").PatternArray(),
            "{\"(^| )a0000 +(b0000|c0000)( |$)\",\"(^| )d0000( |$)\"}");
}

TEST(ContainsQueryTest, RefusesWhatTheRulesDoNot) {
  for (const char* packed : {"", "~ c0000", "a0000 &", "& a0000", "a0000 | | b0000", "( a0000",
                             "a0000 )", "( a0000 ]", "[ a0000 )", "a0000 =", "= a0000", "a0000 = ( b0000 )",
                             "( a0000 ) b0000", "a0000 ( b0000 )", "( )", "a0000 + b0000", "a0000 , b0000",
                             "a'000", "a0000 \\ b0000", "ё0000"}) {
    SCOPED_TRACE(packed);
    EXPECT_THROW(ContainsQuery{packed}, ContainsRefused);
  }
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// `count` codes joined by `op`.
std::string Chain(std::size_t count, const std::string& op) {
  std::string out = "a0000";
  for (std::size_t i = 1; i < count; ++i) out += op + "a0000";
  return out;
}

// A word inside `depth` groups.
std::string Nested(int depth) {
  return Repeat("( ", depth) + "a0000 | b0000" + Repeat(" )", depth);
}

TEST(ContainsQueryTest, RefusesQueriesPastTheBoundsWithoutExhaustingTheStack) {
  const std::pair<std::string, const char*> refused[] = {
      {Repeat("(", 30000) + "a0000" + Repeat(")", 30000), "groups nested deeper than 64"},
      {Repeat("[ ", 65) + "a0000" + Repeat(" ]", 65), "groups nested deeper than 64"},
      {Chain(100000, " | "), "more than 1000 words"},
      {Chain(1001, " & "), "more than 1000 words"},
      {JoinWordsWithAnd(Chain(100000, " ")), "more than 1000 words"},
      {Chain(1001, "="), "more than 1000 words"},
  };
  for (const auto& [packed, what] : refused) {
    SCOPED_TRACE(packed.substr(0, 40));
    try {
      ContainsQuery{packed};
      ADD_FAILURE() << "accepted";
    } catch (const ContainsRefused& e) {
      EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
    }
  }
}

TEST(ContainsQueryTest, QueriesAtTheBoundsKeepTheirTexts) {
  // 1000 codes in a left-to-right chain: as deep as it is long, written without recursion.
  const ContainsQuery chain(Chain(1000, " | "));
  EXPECT_EQ(chain.TsQuery(), Repeat("(", 999) + "'a0000'" + Repeat(" | 'a0000')", 999) + " | '~'");
  std::string condition = Repeat("(", 999) + "c ~ (cast(:P as text[]))[1]";
  for (int i = 2; i <= 1000; ++i) condition += " or c ~ (cast(:P as text[]))[" + std::to_string(i) + "])";
  EXPECT_EQ(chain.Condition("c", "P"), condition);
  EXPECT_EQ(chain.Patterns().size(), 1000u);
  // 64 groups: each is transparent.
  const ContainsQuery nested(Nested(64));
  EXPECT_EQ(nested.TsQuery(), "('a0000' | 'b0000') | '~'");
  EXPECT_EQ(nested.Condition("c", "P"), "(c ~ (cast(:P as text[]))[1] or c ~ (cast(:P as text[]))[2])");
  // A group closed before the next one opens counts once.
  EXPECT_NO_THROW(ContainsQuery(Nested(64) + " & " + Nested(64)));
  EXPECT_THROW(ContainsQuery{Nested(65)}, ContainsRefused);
}

TEST(ContainsQueryTest, AllWordsKeepsEquivalencesWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"c1000 c2000 c3000", "c1000 & c2000 & c3000"},
      {" ( c1000 | c2000=c2001 ) ~ c3000 ", "c1000 & c2000=c2001 & c3000"},
      {"c1000=c1001", "c1000=c1001"},
      {"( )", ""},
  };
  for (const auto& [packed, joined] : cases) EXPECT_EQ(JoinWordsWithAnd(packed), joined) << packed;
}

}  // namespace
}  // namespace talvex::fulltext
