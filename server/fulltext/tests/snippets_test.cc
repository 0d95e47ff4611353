// Snippets of hits: word k of the packed text found as word k of the view text, three words
// on each side, the hit framed by the marker (U+0453 in UTF-8), at most five per term.
#include <gtest/gtest.h>

#include <string>

#include "server/fulltext/contains_query.h"
#include "server/fulltext/snippets.h"

namespace talvex::fulltext {
namespace {

constexpr char kView[] = "Раз два три\tчетыре  пять шесть\r\nсемь восемь девять";
constexpr char kPacked[] = "10000 20000 30000 40000 50000 60000 70000 80000 90000";

TEST(SnippetsTest, AroundTheHitWithMarkers) {
  const std::pair<const char*, const char*> cases[] = {
      // Mid-text: from the blank before word b-3 to the blank before word b+4.
      {"50000", "\r\n... два три четыре ѓпять ѓшесть семь восемь ..."},
      // Within the first three words: from the text's first character, the markers moving
      // the end on.
      {"20000", "\r\n...Раз ѓдва ѓтри четыре пять ше..."},
      {"40000", "\r\n...Раз два три ѓчетыре ѓпять шесть семь в..."},
      // A phrase of two codes framed whole; at the end the markers cut the last character.
      {"80000 90000", "\r\n... пять шесть семь ѓвосемь девят..."},
      // Terms cut at the operators; a term not in the packed text adds nothing.
      {"( 10000 | 99999 ) & 90000",
       "\r\n...ѓРаз ѓдва три четыре пя...\r\n... шесть семь восемь ѓдевят..."},
  };
  for (const auto& [query, expected] : cases) {
    EXPECT_EQ(BuildContextSnippets(query, kPacked, kView), expected) << query;
  }
}

TEST(SnippetsTest, AtMostFiveHitsPerTerm) {
  const std::string snippets = BuildContextSnippets("10000", "10000 10000 10000 10000 10000 10000 10000",
                                                    "а а а а а а а");
  std::size_t count = 0;
  for (std::size_t at = 0; (at = snippets.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(BuildContextSnippets("10000", "", ""), "");
}

// Each term reads the texts again: a query of more terms than a search's query holds codes is
// refused before any is read.
TEST(SnippetsTest, AtMostAThousandTerms) {
  std::string query = "10000";
  for (int i = 1; i < 1000; ++i) query += " | 10000";
  EXPECT_FALSE(BuildContextSnippets(query, kPacked, kView).empty());
  EXPECT_THROW(BuildContextSnippets(query + " & 20000", kPacked, kView), ContainsRefused);
}

}  // namespace
}  // namespace talvex::fulltext
