#include "server/docformz/xml_search/dynamic_binder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace talvex::docformz {
namespace {

using Binder = TQueryParserDynamicClientBinder;

LetterSource Always(int letter) {
  return [letter] { return letter; };
}

TEST(DynamicBinder, AnswersEqualRequestsWithOneLabel) {
  Binder binder;
  EXPECT_EQ(binder.RequestDocKindByName("K"), "\xFF" "1\xFF");
  EXPECT_EQ(binder.RequestDocPropByKindName("K", "P"), "\xFF" "2\xFF");
  EXPECT_EQ(binder.RequestDocPropByKindName("K", "P"), "\xFF" "2\xFF");
  EXPECT_EQ(binder.RequestDocPropByName(5, "P"), "\xFF" "3\xFF");  // direct: another request
  EXPECT_EQ(binder.RequestDocKindByName("k"), "\xFF" "4\xFF");     // names keep their case
  EXPECT_EQ(binder.RequestVocabId("K", "P"), "\xFF" "5\xFF");
  EXPECT_EQ(binder.RequestVocabId(5, "P"), "\xFF" "6\xFF");
  EXPECT_EQ(binder.RequestVocabId(5, "P"), "\xFF" "6\xFF");
  EXPECT_EQ(binder.RequestVocabId(7), "\xFF" "7\xFF");
  EXPECT_EQ(binder.RequestVocabId(7), "\xFF" "7\xFF");
  EXPECT_EQ(binder.RequestDocEventKindByName(5, "S"), "\xFF" "8\xFF");
  EXPECT_EQ(binder.RequestDocEventKindByName("K", "S"), "\xFF" "9\xFF");
  EXPECT_EQ(binder.RequestDocEventKindByName("K", "S"), "\xFF" "9\xFF");
  EXPECT_EQ(binder.RequestFunctionCall("f", "1"), "\xFF" "10\xFF");
  EXPECT_EQ(binder.RequestFunctionCall("f", "1"), "\xFF" "10\xFF");
  EXPECT_EQ(binder.RequestMinValue(5, 3, "n"), "\xFF" "11\xFF");
  EXPECT_EQ(binder.RequestMinValue(5, 3, "n"), "\xFF" "11\xFF");
  EXPECT_EQ(binder.RequestMaxValue(5, 3, "n"), "\xFF" "12\xFF");
  EXPECT_EQ(binder.RequestMinValue(5, 4, "n"), "\xFF" "13\xFF");

  // Lists 1, 2, 3, 4, 8, 6, 7; the kind-3 elements refer to kind-2 element numbers (F2 = 3).
  std::string text = "\xFF" "13\xFF \xFF" "1\xFF \xFF" "6\xFF '\xFF" "6\xFF'";
  std::string prefix;
  const std::vector<BindElementRow> rows = binder.BuildBindData(text, prefix, Always(0));
  const std::vector<BindElementRow> expected = {
      {1, "K", {}, {}},       {1, "k", {}, {}},      {2, "P", {}, 1},        {2, "P", 5, {}},
      {3, {}, {}, 3},         {3, {}, {}, 4},        {3, {}, 7, {}},         {4, "S", 5, {}},
      {4, "S", {}, 1},        {8, "f(1)", 0, {}},    {6, "n", 5, 3},         {6, "n", 5, 4},
      {7, "n", 5, 3},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(prefix, ":V");
  EXPECT_EQ(text, ":V12 :V1 :V6 '\xFF" "6\xFF'");
}

TEST(DynamicBinder, RefusesRequestsWithoutTheirParent) {
  const std::vector<std::pair<std::function<void(Binder&)>, std::string>> cases = {
      {[](Binder& b) { b.RequestDocPropByKindName("K", "P"); },
       "[XML-PARSER's DYNAMIC_BINDER] {2} indirect docprop_id request without corresponding "
       "dockind_id request found!"},
      {[](Binder& b) { b.RequestVocabId(1, "P"); },
       "[XML-PARSER's DYNAMIC_BINDER] {2} indirect vocab_id request without corresponding "
       "direct docprop_id request found!"},
      {[](Binder& b) { b.RequestVocabId("K", "P"); },
       "[XML-PARSER's DYNAMIC_BINDER] {2} indirect vocab_id request without corresponding "
       "indirect docprop_id request found!"},
      {[](Binder& b) { b.RequestDocEventKindByName("K", "S"); },
       "[XML-PARSER's DYNAMIC_BINDER] {2} indirect doceventkind_id request without "
       "corresponding dockind_id request found!"},
  };
  for (const auto& [request, message] : cases) {
    Binder fresh;
    fresh.RequestDocKindByName("Other");  // the counter is 2 when the request fails
    try {
      request(fresh);
      ADD_FAILURE() << message;
    } catch (const EQueryParserDynamicClientBinder& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(DynamicBinder, RefusesMalformedLabelsAndUnclosedQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a \xFF" "1x\xFF", "invalid oldLabel found into select_statement during FindAndExchangeBindVar(...)"},
      {"a \xFF\xFF \xFF" "1\xFF", "invalid oldLabel found into select_statement during FindAndExchangeBindVar(...)"},
      {"a \xFF" "1\xFF \xFF" "12", "unclosed #255 into select_statement found during FindAndExchangeBindVar(...)"},
      {"(' \xFF" "1\xFF", "unclosed ' into select_statement found during FindAndExchangeBindVar(...)"},
  };
  for (const auto& [text, message] : cases) {
    Binder binder;
    binder.RequestDocKindByName("K");
    std::string select = text;
    std::string prefix;
    try {
      binder.BuildBindData(select, prefix, Always(0));
      ADD_FAILURE() << message;
    } catch (const EXmlSearchAssertion& e) {
      EXPECT_EQ(std::string(e.what()), "[XML-PARSER's DYNAMIC_BINDER] " + message);
    }
  }
}

TEST(DynamicBinder, ChoosesAPrefixThatOccursNowhereInTheText) {
  const std::vector<int> letters = {21, 0, 25};  // V, A, Z
  std::size_t next = 0;
  Binder binder;
  binder.RequestDocKindByName("K");
  std::string text = "':V1' ':VV' \xFF" "1\xFF";
  std::string prefix;
  binder.BuildBindData(text, prefix, [&] { return letters[next++]; });
  EXPECT_EQ(prefix, ":VVA");
  EXPECT_EQ(text, "':V1' ':VV' :VVA1");
}

TEST(DynamicBinder, LeavesTheTextOfAnEmptyRequestSet) {
  Binder binder;
  std::string text = "odd ' quote \xFF";
  std::string prefix;
  EXPECT_TRUE(binder.BuildBindData(text, prefix, Always(0)).empty());
  EXPECT_EQ(text, "odd ' quote \xFF");
  EXPECT_EQ(prefix, ":V");
}

}  // namespace
}  // namespace talvex::docformz
