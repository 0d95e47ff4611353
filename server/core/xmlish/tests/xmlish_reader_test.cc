/*
 * Checks XmlishParse and the tree it builds: which inputs parse, the first error each bad input
 * reports with its line, the 255-character cut of texts and errors, the byte, depth, element and
 * attribute limits, and one error per thread when several threads parse at once. Each check reads
 * XmlishErrorText right after the XmlishParse it is about, because the next call clears the error.
 */
#include "server/core/xmlish/xmlish_reader.h"

#include <gtest/gtest.h>

#include <thread>

namespace talvex::core {
namespace {

// The document skips the leading comment, the tab and CR whitespace and the unterminated trailing
// comment. The note value shows &amp; replaced repeatedly, so "&amp;amp;" collapses to a single
// "&".
TEST(XmlishReader, ReadsNestedElementsWithTheirAttributes) {
  auto root = XmlishParse(
      "<!-- a search request -->\n"
      "<query kind=\"docs\" kind=\"second\" note=\"x &amp;amp; y\">\n"
      "  <cond field=\"name\" op=\"like\"\tvalue=\"\xD0\x96*\"/>\n"
      "  <group><cond field=\"id\"/></group>\r\n"
      "  <!-- unused -->\n"
      "</query>\n"
      "<!-- trailing");
  ASSERT_NE(root, nullptr) << XmlishErrorText();
  EXPECT_EQ(XmlishErrorText(), "");
  EXPECT_EQ(root->GetName(), "query");
  EXPECT_EQ(root->GetAttribute("kind"), "docs");  // the first of two
  EXPECT_EQ(root->GetAttribute("note"), "x & y");
  EXPECT_EQ(root->GetAttribute("Kind"), "");      // names are case-sensitive
  const TXmlishElementList& children = root->GetChildren();
  ASSERT_EQ(children.Count(), 2);
  // Child positions are 1-based, so 0 and Count()+1 both answer null.
  EXPECT_EQ(children.GetItem(0), nullptr);
  EXPECT_EQ(children.GetItem(3), nullptr);
  EXPECT_EQ(children.GetItem(1)->GetAttribute("value"), "\xD0\x96*");
  const TXmlishElement* group = children.GetItem(2);
  EXPECT_EQ(group->GetName(), "group");
  ASSERT_EQ(group->GetChildren().Count(), 1);
  EXPECT_EQ(group->GetChildren().GetItem(1)->GetAttribute("field"), "id");
  // Repeated texts are kept once.
  EXPECT_EQ(&children.GetItem(1)->GetName(), &group->GetChildren().GetItem(1)->GetName());
}

TEST(XmlishReader, CutsNamesAndValuesTo255Characters) {
  std::string long_value(300, 'v');
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "\xD1\x8F";  // я
  auto root = XmlishParse("<a b=\"" + long_value + "\" c=\"" + cyrillic + "\"/>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetAttribute("b"), std::string(255, 'v'));
  // The cut counts code points, not bytes: 255 two-byte letters make 510 bytes.
  EXPECT_EQ(root->GetAttribute("c"), cyrillic.substr(0, 510));
}

TEST(XmlishReader, ReportsTheFirstErrorWithItsLine) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 1: \"<\" expected"},
      {"  \n  ", "line 2: \"<\" expected"},
      {"<a>x</a>", "line 1: \"</a>\" expected"},
      {"<a b='x'/>", "line 1: invalid character: \"'\""},
      {"<a/><b/>", "line 1: only one root element supported"},
      {"<q1/>", "line 1: invalid character: \"1\""},
      {"<a>\xD0\x96</a>", "line 1: invalid character: \"\xD0\x96\""},
      {"<a\n b=\"1\n2\"\n c='x'/>", "line 4: invalid character: \"'\""},
      {"\n\n<a b c=\"1\"/>", "line 3: \"=\" expected"},
      {"<!DOCTYPE a><a/>", "line 1: \"<!\" is not supported"},
      {"<!-x--><a/>", "line 1: \"<!\" is not supported"},
      {"<?xml version=\"1.0\"?><a/>", "line 1: processing instructions are not supported"},
      {"<a b=\"x/>", "line 1: string constant is unterminated"},
      {"<a></b>", "line 1: not well-formed"},
      {"<a><b></a>", "line 1: not well-formed"},
      {"<a></a", "line 1: \">\" expected"},
      {"<a></a b>", "line 1: \">\" expected"},
      {"<a/ >", "line 1: \">\" expected"},
      {"<a></>", "line 1: \"</a>\" expected"},
      {"<a b=c/>", "line 1: attribute value expected"},
      {"<>", "line 1: element name expected"},
      {"<a =\"x\"/>", "line 1: unexpected token"},
      {"<a b=\"1\">\n<c/>\n</a>\n<d>", "line 4: only one root element supported"},
      {"<a/>\x1A<b/>", ""},  // code 26 ends the input
      {std::string("<a/>\0<b/>", 9), "line 1: only one root element supported"},
  };
  for (const Case& c : cases) {
    auto root = XmlishParse(c.input);
    EXPECT_EQ(root == nullptr, !c.error.empty()) << c.input;
    EXPECT_EQ(XmlishErrorText(), c.error) << c.input;
  }
}

TEST(XmlishReader, CutsErrorsTo255Characters) {
  std::string name(255, 'n');
  // The 255-character name is kept whole, so the "\"</...>\" expected" message runs past 255
  // characters. It is cut and loses its tail.
  EXPECT_EQ(XmlishParse("<" + name + ">"), nullptr);
  std::string expected = "line 1: \"</" + name;
  EXPECT_EQ(XmlishErrorText(), expected.substr(0, 255));
}

TEST(XmlishReader, LimitsNestingDepth) {
  auto nest = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  // kXmlishMaxDepth levels parse; one level more fails on the innermost start tag.
  EXPECT_NE(XmlishParse(nest(kXmlishMaxDepth)), nullptr) << XmlishErrorText();
  EXPECT_EQ(XmlishParse(nest(kXmlishMaxDepth + 1)), nullptr);
  EXPECT_EQ(XmlishErrorText(), "line 1: elements nested deeper than 256 levels");
  std::string hostile;
  // These 3,000,000 bytes exceed the 1048576-byte limit, so the size check refuses them before any
  // parsing starts.
  for (int i = 0; i < 1000000; ++i) hostile += "<e>";
  EXPECT_EQ(XmlishParse(hostile), nullptr);
}

TEST(XmlishReader, LimitsBytesElementsAndAttributes) {
  // elements(count) yields count elements in all, the root included.
  auto elements = [](int count) {
    std::string text = "<r>";
    for (int i = 1; i < count; ++i) text += "<e/>";
    return text + "</r>";
  };
  auto attributes = [](int count) {
    std::string text = "<r";
    // Names cycle through aa..az, so past 26 attributes they repeat; duplicates count toward the
    // limit like any other attribute.
    for (int i = 0; i < count; ++i) text += " a" + std::string(1, 'a' + i % 26) + "=\"\"";
    return text + "/>";
  };
  // A document of exactly kXmlishMaxBytes bytes parses, and one byte more is refused before
  // parsing.
  const struct {
    std::string text;
    const char* error;  // empty: parses
  } cases[] = {
      {elements(kXmlishMaxElements), ""},
      {elements(kXmlishMaxElements + 1), "line 1: more than 100000 elements"},
      {attributes(kXmlishMaxAttributes), ""},
      {attributes(kXmlishMaxAttributes + 1), "line 1: more than 64 attributes in an element"},
      {"<r/>" + std::string(kXmlishMaxBytes - 4, ' '), ""},
      {"<r/>" + std::string(kXmlishMaxBytes - 3, ' '), "line 1: the document holds 1048577 bytes, more than 1048576"},
  };
  for (const auto& c : cases) {
    const bool parsed = XmlishParse(c.text) != nullptr;
    EXPECT_EQ(parsed, std::string(c.error).empty()) << c.error;
    EXPECT_EQ(XmlishErrorText(), c.error);
  }
}

// The shared text table and the per-thread error are exercised from eight threads at once. Thread
// t puts t+1 newlines before a top-level '?', which is not a name character, so its own error must
// name line t+2.
TEST(XmlishReader, ParsesOnManyThreadsAtOnceEachWithItsOwnError) {
  std::vector<std::thread> threads;
  std::vector<std::string> errors(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &errors] {
      for (int i = 0; i < 300; ++i) {
        auto root = XmlishParse("<shared a=\"v\"><shared a=\"v" + std::to_string(t) + "\"/></shared>");
        if (!root || root->GetChildren().Count() != 1) errors[t] = "parse failed";
        if (XmlishParse(std::string(t + 1, '\n') + "?") != nullptr) errors[t] = "accepted";
        if (XmlishErrorText() != "line " + std::to_string(t + 2) + ": invalid character: \"?\"") {
          errors[t] = XmlishErrorText();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
}

}  // namespace
}  // namespace talvex::core
