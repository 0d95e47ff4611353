#include "server/docformz/xml_search/xml_to_sql_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/errors.h"
#include "server/docformz/xml_search/tests/golden_case.h"

namespace talvex::docformz {
namespace {

using Binder = TQueryParserDynamicClientBinder;

// 'A', 'B', 'C'... in turn, so that a longer prefix is known in advance.
LetterSource Alphabet() {
  auto next = std::make_shared<int>(0);
  return [next] { return (*next)++ % 26; };
}

std::string Translate(Binder& binder, const std::string& request, int32_t mode,
                      std::string text = {}) {
  auto root = core::XmlishParse(request);
  if (!root) throw std::runtime_error(core::XmlishErrorText());
  TXMLtoSQLQueryParser parser(binder);
  parser.Parse(*root, mode, text);
  return text;
}

std::string RequestLines(const Binder& binder) {
  std::vector<std::string> lines;
  for (const Binder::Kind kind : {Binder::kDocKind, Binder::kDocProp, Binder::kVocab,
                                  Binder::kEventKind, Binder::kFunction, Binder::kMin,
                                  Binder::kMax}) {
    for (const TQueryParserDynamicBinderElement& e : binder.Requests(kind)) {
      lines.push_back(std::to_string(e.DataKind) + "|" + e.Name + "|" + std::to_string(e.Id) +
                      "|" + std::to_string(e.RefIndex) + "|" + std::to_string(e.LabelNo));
    }
  }
  return ::testing::PrintToString(lines);
}

std::string ElementLines(const std::vector<BindElementRow>& rows) {
  std::vector<std::string> lines;
  for (const BindElementRow& row : rows) {
    const auto number = [](const std::optional<int64_t>& n) {
      return n ? std::to_string(*n) : std::string("NULL");
    };
    lines.push_back(std::to_string(row.data_kind) + "|" + row.s_param.value_or("NULL") + "|" +
                    number(row.n_param) + "|" + number(row.ref_var));
  }
  return ::testing::PrintToString(lines);
}

std::string SectionLines(const std::string& section) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < section.size();) {
    std::size_t end = section.find("\r\n", at);
    if (end == std::string::npos) end = section.size();
    lines.push_back(section.substr(at, end - at));
    at = end + 2;
  }
  return ::testing::PrintToString(lines);
}

TEST(XmlSearchTranslation, GivesTheGoldenSelectRequestsBindNamesAndElements) {
  const std::vector<testing::GoldenCase> cases = testing::ReadGoldenCases();
  ASSERT_FALSE(cases.empty());
  for (const testing::GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto section = [&](const char* name) {
      const auto found = c.sections.find(name);
      if (found == c.sections.end()) ADD_FAILURE() << "no section " << name;
      return found == c.sections.end() ? std::string() : found->second;
    };
    Binder binder;
    std::string text = Translate(binder, section("request"), std::stoi(section("mode")));
    EXPECT_EQ(text, section("select"));
    EXPECT_EQ(RequestLines(binder), SectionLines(section("requests")));
    std::string prefix;
    const std::vector<BindElementRow> rows = binder.BuildBindData(text, prefix, Alphabet());
    EXPECT_EQ(text, section("bound"));
    EXPECT_EQ(prefix, section("prefix"));
    EXPECT_EQ(ElementLines(rows), SectionLines(section("elements")));
  }
}

TEST(XmlSearchTranslation, LeavesTheTextWithoutFormalChildren) {
  Binder binder;
  // Names match in lower case only: "Formal" is not a formal element.
  EXPECT_EQ(Translate(binder, "<q><Formal dockind_id=\"1\"/><other/></q>", 0, "as given"),
            "as given");
}

TEST(XmlSearchTranslation, CountsViewLevelsOtherThanDigitsAsThePlainForm) {
  const auto translate = [](const std::string& view_level) {
    Binder binder;
    return Translate(binder,
                     "<q><formal dockind_id=\"1\"><property docprop_id=\"2\" condition=\"e\" "
                     "type=\"n\" doc_prop_value=\"4\" leftp=\"(\" rightp=\")\"" +
                         view_level + "/></formal></q>",
                     3);
  };
  const std::string plain = translate("");
  EXPECT_THAT(plain, ::testing::HasSubstr("((EXISTS"));
  for (const char* level : {" view_level=\"abc\"", " view_level=\"-1\"", " view_level=\"0\""}) {
    EXPECT_EQ(translate(level), plain) << level;
  }
}

TEST(XmlSearchTranslation, LeavesAnOddQuoteOfTheClientsSqlToTheBinder) {
  Binder binder;
  std::string text = Translate(binder,
                               "<q><formal dockind_name=\"K\"><property docprop_id=\"2\" "
                               "condition=\"is null\" leftp=\"'\"/></formal></q>",
                               0);
  std::string prefix;
  try {
    binder.BuildBindData(text, prefix, Alphabet());
    ADD_FAILURE() << "bound: " << text;
  } catch (const EXmlSearchAssertion& e) {
    EXPECT_STREQ(e.what(), "[XML-PARSER's DYNAMIC_BINDER] unclosed ' into select_statement found "
                           "during FindAndExchangeBindVar(...)");
  }
}

struct FailureCase {
  const char* request;  // inside <q>...</q>
  const char* message;
};

TEST(XmlSearchTranslation, RefusesMalformedRequestsWithTheirTexts) {
  const std::vector<FailureCase> cases = {
      {R"x(<formal dockind_id="1a"/>)x",
       "[XML-PARSER] {query::formal.dockind_id} given value not a number!"},
      {R"x(<formal/>)x", "[XML-PARSER] {query::formal.*} must have dockind_id or dockind_name value!"},
      {R"x(<formal dockind_id="1"><status doceventkind_id="2"/><status doceventkind_id="3"/></formal>)x",
       "[XML-PARSER] {query::formal.*} WHERE-subpredicate must have only one root!"},
      {R"x(<formal dockind_id="1"><Property docprop_id="2"/></formal>)x",
       "[XML-PARSER] {query::formal.*} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="x2"/></formal>)x",
       "[XML-PARSER] {query::formal.property.docprop_id} given value not a number!"},
      {R"x(<formal dockind_id="1"><property condition="e"/></formal>)x",
       "[XML-PARSER] {query::formal.property.*} must have docprop_id or docprop_name value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" multi="-1"/></formal>)x",
       "[XML-PARSER] {query::formal.property.multi} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" multi="3"/></formal>)x",
       "[XML-PARSER] {query::formal.property.multi} given value must be BETWEEN 0 and 2!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2"/></formal>)x",
       "[XML-PARSER] {query::formal.property.condition} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="eq"/></formal>)x",
       "[XML-PARSER] {query::formal.property.condition} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e"/></formal>)x",
       "[XML-PARSER] {query::formal.property.type} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="ss"/></formal>)x",
       "[XML-PARSER] {query::formal.property.type} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="S"/></formal>)x",
       "[XML-PARSER] {query::formal.property.type} invalid value!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="l" type="t"/></formal>)x",
       "[XML-PARSER] {query::formal.property.*} given condition (<) is invalid for given type (t)!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="like" type="v"/></formal>)x",
       "[XML-PARSER] {query::formal.property.*} given condition (LIKE) is invalid for given type (v)!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="t" doc_prop_value="1"/></formal>)x",
       "[XML-PARSER] {query::formal.property.type} поиск по выборке из таблицы пока не поддерживается!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="in" type="s"><ref value="1"/></property></formal>)x",
       "[XML-PARSER] {query::formal.property.*} for IN condition supported only \"prop\" elements!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="in" type="s"><prop value=""/></property></formal>)x",
       "[XML-PARSER] {query::formal.property.prop.value} value must be declared and NOT NULL!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="in" type="s"/></formal>)x",
       "[XML-PARSER] {query::formal.property.prop.*} for IN condition at once \"prop\" element be declared!"},
      {R"x(<formal dockind_name="K"><property docprop_id="2" condition="min" type="n"/></formal>)x",
       "Unable to call TXMLtoSQLParserWithDocKindInfo.GetDocKindId() because of fDocKindIdByName"},
      {R"x(<formal dockind_id="1"><reference docprop_id="-2" referencing="direct"/></formal>)x",
       "[XML-PARSER] {query::formal.reference.docprop_id} given value not a number!"},
      {R"x(<formal dockind_id="1"><reference referencing="direct"/></formal>)x",
       "[XML-PARSER] {query::formal.reference.*} must have docprop_id or docprop_name value!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="IS NULL"/></formal>)x",
       "[XML-PARSER] {query::formal.reference.referencing} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="direct"><prop value="3"/></reference></formal>)x",
       "[XML-PARSER] {query::formal.reference.*} for direct references supported only \"ref\" elements!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="direct"><ref/></reference></formal>)x",
       "[XML-PARSER] {query::formal.reference.ref.value} value must be declared and NOT NULL!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="direct"/></formal>)x",
       "[XML-PARSER] {query::formal.reference.ref.*} for direct referencing at once \"ref\" element must be declared!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="indirect"/></formal>)x",
       "[XML-PARSER] {query::formal.*} must have dockind_id or dockind_name value!"},
      {R"x(<formal dockind_id="1"><operation name="not"/></formal>)x",
       "[XML-PARSER] {query::formal.operation.*} NOT operation must have one operand!"},
      {R"x(<formal dockind_id="1"><operation name="Or"><status doceventkind_id="1"/></operation></formal>)x",
       "[XML-PARSER] {query::formal.operation.*} AND/OR operations must have two or more operands!"},
      {R"x(<formal dockind_id="1"><operation name="xor"/></formal>)x",
       "[XML-PARSER] {query::formal.operation.name} missed or invalid value!"},
      {R"x(<formal dockind_id="1"><operation name="not"><formal dockind_id="1"/></operation></formal>)x",
       "[XML-PARSER] {query::formal.operation.*} invalid element-operand (formal)!"},
      {R"x(<formal dockind_id="1"><status doceventkind_id="+1"/></formal>)x",
       "[XML-PARSER] {query::formal.status.doceventkind_id} given value not a number!"},
      // Client values written into the text must be literals.
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="n" doc_prop_value="1--"/></formal>)x",
       "[XML-PARSER] {query::formal.property.doc_prop_value} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="n" doc_prop_value="+"/></formal>)x",
       "[XML-PARSER] {query::formal.property.doc_prop_value} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="e" type="n" doc_prop_value="e"/></formal>)x",
       "[XML-PARSER] {query::formal.property.doc_prop_value} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="l" type="n" doc_prop_value="1 OR 1=1"/></formal>)x",
       "[XML-PARSER] {query::formal.property.doc_prop_value} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="in" type="n"><prop value="1"/><prop value="2)"/></property></formal>)x",
       "[XML-PARSER] {query::formal.property.prop.value} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="d" type="n" valuevar="1,2--"/></formal>)x",
       "[XML-PARSER] {query::formal.property.valuevar} given value not a number!"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="d" type="n" valuevar="1.5"/></formal>)x",
       "[XML-PARSER] {query::formal.property.valuevar} given value not a number!"},
      {R"x(<formal dockind_id="1"><reference docprop_id="2" referencing="direct"><ref value="3) OR (1=1"/></reference></formal>)x",
       "[XML-PARSER] {query::formal.reference.ref.value} given value not a number!"},
  };
  for (const FailureCase& c : cases) {
    Binder binder;
    try {
      Translate(binder, std::string("<q>") + c.request + "</q>", 0);
      ADD_FAILURE() << "translated: " << c.request;
    } catch (const EXmlSearchAssertion& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.request;
    }
  }
}

TEST(XmlSearchTranslation, FailsTheConversionOfNumbersThatPassedTheirTest) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"x(<formal dockind_id="1"><property docprop_id="1E3" condition="is null"/></formal>)x",
       "'1E3' is not a valid integer value"},
      {R"x(<formal dockind_id="1 2"><status doceventkind_id="3"/></formal>)x",
       "'1 2' is not a valid integer value"},
      {R"x(<formal dockind_id="1"><property docprop_id="2" condition="is null" view_level="1 1"/></formal>)x",
       "'1 1' is not a valid integer value"},
  };
  for (const auto& [request, message] : cases) {
    Binder binder;
    try {
      Translate(binder, std::string("<q>") + request + "</q>", 0);
      ADD_FAILURE() << "translated: " << request;
    } catch (const text::ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), message) << request;
    }
  }
}

// A status condition inside `levels` elements opened by `open` (closed by `close`), in a
// request whose own elements take two levels.
std::string Chain(int levels, const std::string& open, const std::string& close) {
  std::string request = R"(<q><formal dockind_id="1">)";
  for (int i = 0; i < levels; ++i) request += open;
  request += R"(<status doceventkind_id="5"/>)";
  for (int i = 0; i < levels; ++i) request += close;
  return request + "</formal></q>";
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(XmlSearchTranslation, TranslatesRequestsAtTheBoundsAndRefusesThosePast) {
  const int levels = core::kXmlishMaxDepth - 3;  // the request, its formal and the status
  const std::string negation = R"(<operation name="not">)";
  const std::string indirect = R"(<reference docprop_id="7" referencing="indirect" dockind_id="1">)";
  // `count` statuses under one "or".
  const auto statuses = [](int count) {
    std::string request = R"(<q><formal dockind_id="1"><operation name="or">)";
    for (int i = 0; i < count; ++i) request += R"(<status doceventkind_id="5"/>)";
    return request + "</operation></formal></q>";
  };
  Binder binder;
  EXPECT_EQ(Occurrences(Translate(binder, Chain(levels, negation, "</operation>"), 0), "(NOT "),
            static_cast<std::size_t>(levels));
  const std::string nested = Translate(binder, Chain(kMaxIndirectDepth, indirect, "</reference>"), 0);
  EXPECT_EQ(Occurrences(nested, "(EXISTS(SELECT  NULL "), static_cast<std::size_t>(kMaxIndirectDepth));
  EXPECT_NE(nested.find("(de_4.doceventkind_id = 5)"), std::string::npos);
  EXPECT_EQ(Occurrences(Translate(binder, statuses(kMaxSearchConditions), 0), "(de_0.doceventkind_id = 5)"),
            static_cast<std::size_t>(kMaxSearchConditions));
  const std::pair<std::string, const char*> refused[] = {
      {Chain(kMaxIndirectDepth + 1, indirect, "</reference>"),
       "[XML-PARSER] {query::formal.reference.referencing} indirect references nested deeper than 4 levels!"},
      {statuses(kMaxSearchConditions + 1), "[XML-PARSER] {query::*} more than 64 conditions!"},
  };
  for (const auto& [request, message] : refused) {
    try {
      Translate(binder, request, 0);
      ADD_FAILURE() << "translated: " << message;
    } catch (const EXmlSearchAssertion& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // One level more than the reader admits: it refuses before the translator sees it.
  EXPECT_THROW(Translate(binder, Chain(levels + 1, negation, "</operation>"), 0), std::runtime_error);
}

}  // namespace
}  // namespace talvex::docformz
