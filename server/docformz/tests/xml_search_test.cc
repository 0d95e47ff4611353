// The searches whose statement the object writes, as a registered client over IIOP: XML
// search requests translated, finished by DOCUMENTS and run (each condition, reference and
// status form against the documents a direct reading of the rows below gives), and the
// criteria search. Kind 56001 ("ПоискXML"): 56201 to 56206, of which 56204 is in a status the
// role may not read and 56205 deleted; kind 56002 ("Договор56"): 56301, 56302.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/core/xmlish/xmlish_reader.h"
#include "server/docformz/xml_search/xml_to_sql_parser.h"
#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/tests/search_fixture.h"

namespace talvex::docformz::testing {
namespace {

using kernel::testing::Column;
using kernel::testing::DirectColumn;
using kernel::testing::Loaded;
using remote::IDocFormz;
using Ids = std::vector<std::string>;

// Seed rows for every case below, run in this order: the two kinds in vocabulary 904, vocabulary
// 5601 whose values Red and Blue have codes 1 and 2, the properties of kind 56001 and kind 56002's
// Номер, the documents with one status row each at history 0, the stored values, two references to
// kind 56002 documents, one dependent value, the permissions of role 847, and a function returning
// ids by a LIKE on doc_descr. 56203 has a Название row holding null, and 56206 has no colour or
// date row; the null and ne cases rely on both.
constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 56001, 531, 0, 'ПоискXML', 'XMLSEARCH'), (904, 56002, 532, 0, 'Договор56', 'C53')",
    "insert into vocab_vocabs (vocab_id, vocab_name) values (5601, 'Цвета56')",
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (5601, 56051, 1, 0, 'Красный', 'Red'), (5601, 56052, 2, 0, 'Синий', 'Blue')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_kind,"
    " docprop_object) values (56101, 56001, 'Название', 1, null),"
    " (56102, 56001, 'Сумма', 10, null), (56103, 56001, 'Дата', 2, null),"
    " (56104, 56001, 'Цвет', 4, ' Цвета56 '), (56105, 56001, 'Договор', 9, null),"
    " (56106, 56001, 'Зависимое', 1, null), (56401, 56002, 'Номер', 1, null)",
    "insert into doc_kind_prop_dependencies (dependent_docprop_id, docprop_id)"
    " values (56106, 56401)",
    "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id) values"
    " (56201, 0, '/\\', 'Альфа', 56001), (56202, 0, '/\\', 'O''Brien', 56001),"
    " (56203, 0, '/\\', 'Гамма', 56001), (56204, 0, '/\\', 'Дельта', 56001),"
    " (56205, 0, '/\\', 'Эпсилон', 56001), (56206, 0, '/\\', 'Зета', 56001),"
    " (56301, 0, '/\\', 'Договор-1', 56002), (56302, 0, '/\\', 'Договор-2', 56002)",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, event_user, history)"
    " select d, case d when 56204 then 3854 when 56205 then 3855 else 3853 end,"
    " case when d < 56300 then 56001 else 56002 end, 1002, 0"
    " from unnest(array[56201, 56202, 56203, 56204, 56205, 56206, 56301, 56302]) d",
    "insert into doc_properties (document_id, docprop_id, doc_prop_value) values"
    " (56201, 56101, 'Альфа'), (56202, 56101, 'O''Brien'), (56203, 56101, null),"
    " (56206, 56101, 'Зета'),"
    " (56201, 56102, '10'), (56202, 56102, '25.5'), (56203, 56102, '-3'), (56206, 56102, '100'),"
    " (56201, 56103, '01.02.2020^00:00:00'), (56202, 56103, '15.06.2021^12:00:00'),"
    " (56201, 56104, '1'), (56202, 56104, '2'), (56203, 56104, '2'),"
    " (56301, 56401, 'A-1'), (56302, 56401, 'B-2')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (56201, 56105, 56301), (56203, 56105, 56302)",
    "insert into doc_prop_dependencies (dependent_document_id, dep_prop_id, document_id)"
    " values (56201, 56106, 56301)",
    "insert into doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,"
    " permission) values (56001, 3853, null, 847, 1), (56001, 3854, null, 847, 2),"
    " (56001, 3855, null, 847, 1), (56002, 3853, null, 847, 1)",
    "create function search56_ids(pattern text) returns setof integer language sql as"
    " $$ select document_id from documents_tree where doc_descr like pattern $$",
};

class XmlSearchTest : public DocFormzTest {
 protected:
  // Calls the base setup first so that the server the rows are run on exists; the static flag
  // keeps the inserts and the create function from being run a second time in one process.
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    static bool made = false;
    if (made) return;
    made = true;
    for (const char* sql : kRows) kernel::testing::KernelServer::Get().Run(sql);
  }

  // The status starts at -5 so that a call which never writes it shows up as -5 instead of passing
  // as 0 or -202.
  int32_t Search(const std::string& request, Variant& list) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFSearchXML>(request, list, res);
    return res;
  }
  // The ids found for a condition on kind 56001 given by id.
  Ids Found(const std::string& condition, int32_t* res = nullptr) {
    Variant list;
    const int32_t status =
        Search("<q><formal dockind_id=\"56001\">" + condition + "</formal></q>", list);
    if (res != nullptr) *res = status;
    // A refused search and an empty one both give no ids; the caller tells them apart by the
    // status, -201 for refused and -202 for nothing found, as the tests below expect.
    if (status != 0) return {};
    Ids ids = Column(list, 0);
    // Sorted because the expected lists are in ascending order and the server's row order is not
    // what these cases check.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // True when any protocol line contains `text` as a substring, so a test can match just the fixed
  // start of a message.
  bool Logged(const std::string& text) {
    const std::vector<std::string> lines = Protocol();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
};

TEST_F(XmlSearchTest, FindsWhatTheRowsHold) {
  // The readable documents of kind 56001: current status 'created', the only one whose
  // permission row holds bit 1 and is not 'deleted'.
  const Ids readable = DirectColumn(
      "select t.document_id from documents_tree t join doc_events e on e.document_id ="
      " t.document_id and e.history = 0 where t.dockind_id = 56001 and e.doceventkind_id = 3853"
      " order by 1");
  // 56204 drops out because its status 3854 has permission 2, which lacks bit 1, and 56205 because
  // its status is 3855; every expected list below is a subset of these four.
  ASSERT_EQ(readable, (Ids{"56201", "56202", "56203", "56206"}));
  struct Case {
    const char* condition;
    Ids ids;
  };
  // Worked from the seed rows: Сумма is 10, 25.5, -3 and 100 for 56201, 56202, 56203 and 56206, so
  // l 20 keeps 10 and -3 and nl 2.55E1 keeps 25.5 and 100; ne Red keeps only the Blue documents,
  // since 56206 has no colour row; is null finds only 56203, whose row holds null.
  const std::vector<Case> cases = {
      {"", readable},
      {R"(<property docprop_name="Название" condition="e" type="s" doc_prop_value="Альфа"/>)",
       {"56201"}},
      {R"(<property docprop_id="56101" condition="E" type="s" doc_prop_value="O'Brien"/>)",
       {"56202"}},
      {R"(<property docprop_id="56102" condition="l" type="n" doc_prop_value="20"/>)",
       {"56201", "56203"}},
      {R"(<property docprop_id="56102" condition="nl" type="n" doc_prop_value="2.55E1"/>)",
       {"56202", "56206"}},
      {R"(<property docprop_id="56103" condition="ng" type="d" doc_prop_value="01.01.2021^00:00:00"/>)",
       {"56201"}},
      {R"(<property docprop_id="56104" condition="e" type="v" doc_prop_value="Red"/>)",
       {"56201"}},
      {R"(<property docprop_name="Цвет" condition="ne" type="v" doc_prop_value="Red"/>)",
       {"56202", "56203"}},
      {R"(<property docprop_id="56101" condition="in" type="s"><prop value="Альфа"/><prop value="Зета"/></property>)",
       {"56201", "56206"}},
      {R"(<property docprop_id="56104" condition="in" type="v"><prop value="Blue"/></property>)",
       {"56202", "56203"}},
      {R"(<property docprop_id="56101" condition="Like" type="s" doc_prop_value="З%"/>)",
       {"56206"}},
      {R"(<property docprop_id="56101" condition="is null"/>)", {"56203"}},
      {R"(<property docprop_id="56101" condition="IS NOT NULL"/>)", {"56201", "56202", "56206"}},
      {R"(<property docprop_id="56101" condition="d" type="n" valuevar="56202, 56206"/>)",
       {"56202", "56206"}},
      {R"(<property docprop_id="56101" condition="d" type="s" doc_prop_value="З%" valuevar="search56_ids"/>)",
       {"56206"}},
      {R"(<property docprop_id="56102" condition="max" type="n"/>)", {"56206"}},
      {R"(<property docprop_id="56102" condition="min" type="n"/>)", {"56203"}},
      {R"(<property docprop_id="56103" condition="max" type="d"/>)", {"56202"}},
      {R"(<property docprop_id="56106" condition="e" type="s" doc_prop_value="A-1" view_level="1"/>)",
       {"56201"}},
      {R"(<reference docprop_id="56105" referencing="direct"><ref value="56301"/></reference>)",
       {"56201"}},
      {R"(<reference docprop_name="Договор" referencing="indirect" dockind_name="Договор56"><property docprop_name="Номер" condition="e" type="s" doc_prop_value="B-2"/></reference>)",
       {"56203"}},
      {R"(<reference docprop_id="56105" referencing="indirect" dockind_id="56002"/>)",
       {"56201", "56203"}},
      {R"(<reference docprop_id="56105" referencing="is null"/>)", {"56202", "56206"}},
      {R"(<reference docprop_id="56105" referencing="is not null"/>)", {"56201", "56203"}},
      {R"(<status doceventkind_name="created"/>)", readable},
      {R"(<status doceventkind_name="saved"/>)", {}},
      {R"(<operation name="AND"><operation name="not"><property docprop_id="56102" condition="g" type="n" doc_prop_value="20"/></operation><property docprop_id="56101" condition="is not null"/></operation>)",
       {"56201"}},
      {R"(<operation name="or"><property docprop_id="56101" condition="e" type="s" doc_prop_value="Альфа"/><property docprop_id="56102" condition="e" type="n" doc_prop_value="100"/></operation>)",
       {"56201", "56206"}},
  };
  // Further traces: the view_level case reaches A-1 through the dependency from 56201 to 56301;
  // the indirect kind 56002 case matches both referencing documents; the AND case keeps 56201
  // because not(sum > 20) leaves 56201 and 56203 and only 56201 of those has a name.
  for (const Case& c : cases) {
    int32_t res = -5;
    const Ids found = Found(c.condition, &res);
    EXPECT_EQ(found, c.ids) << c.condition;
    // A search that finds no row answers -202, so the expected status follows from the expected
    // ids; the saved case is the only one expecting it.
    EXPECT_EQ(res, c.ids.empty() ? -202 : 0) << c.condition;
  }

  // By the kind's name; the eight columns of a row.
  Variant list;
  // Naming the kind instead of giving its id must resolve to the same kind 56001.
  ASSERT_EQ(Search("<q><formal dockind_name=\"ПоискXML\"><property docprop_id=\"56101\" "
                   "condition=\"e\" type=\"s\" doc_prop_value=\"Альфа\"/></formal></q>",
                   list),
            0);
  const core::TAnyArray row = Loaded(list);
  ASSERT_EQ(row.Count(), 1);
  std::string cells;
  // Each column of the row is printed with a trailing bar, so the expected string fixes both the
  // values and their count of eight.
  for (int32_t c = 0; c < row.TypesCount(); ++c) cells += VarToStr(row.GetValue(0, c)) + "|";
  // The last cell is compared with get_contact_fullname(1002) run directly on the database.
  EXPECT_EQ(cells, "56201|Альфа|1|3853|created|Создан|1002|" +
                       DirectColumn("select get_contact_fullname(1002)")[0] + "|");
}

TEST_F(XmlSearchTest, FindsNothingWithoutTheReadingBit) {
  // With permission 2 on 3853 and 3854 and only the deleted status 3855 keeping bit 1, no document
  // of kind 56001 is readable.
  ASSERT_EQ(Exec("Kernel", "update doc_formz_permissions set permission = 2"
                           " where dockind_id = 56001 and doceventkind_id = 3853"),
            0);
  int32_t res = -5;
  EXPECT_EQ(Found("", &res), Ids{});
  EXPECT_EQ(res, -202);
  // The final count of four shows that Rollback undid the update.
  docformz_->Call<&IDocFormz::Rollback>();
  EXPECT_EQ(Found("").size(), 4u);
}

TEST_F(XmlSearchTest, RefusedRequestsAnswerTheirErrorInTheProtocol) {
  struct Case {
    const char* request;
    const char* logged;
  };
  // Each request is answered -201 with its reason in the protocol: an unclosed formal fails the
  // XML parse, a formal without a kind is refused, a type n value that is not a number is refused,
  // and a valuevar that is not an identifier is refused.
  for (const Case& c : {
           Case{"<q><formal dockind_id=\"56001\"></q>", "Error during DocFSearch(...)[] : line 1:"},
           Case{"<q><formal/></q>",
                "[XML-PARSER] {query::formal.*} must have dockind_id or dockind_name value!"},
           Case{"<q><formal dockind_id=\"56001\"><property docprop_id=\"56102\" condition=\"e\" "
                "type=\"n\" doc_prop_value=\"1 or 1=1\"/></formal></q>",
                "{query::formal.property.doc_prop_value} given value not a number!"},
           Case{"<q><formal dockind_id=\"56001\"><property docprop_id=\"56101\" condition=\"d\" "
                "type=\"s\" valuevar=\"pg_sleep; drop\"/></formal></q>",
                "invalid identifier"},
       }) {
    Variant list;
    EXPECT_EQ(Search(c.request, list), -201) << c.request;
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
}

// A status condition inside `levels` elements opened by `open`.
std::string Chain(int levels, const std::string& open, const std::string& close) {
  std::string condition;
  for (int i = 0; i < levels; ++i) condition += open;
  condition += "<status doceventkind_id=\"3853\"/>";
  for (int i = 0; i < levels; ++i) condition += close;
  return condition;
}

TEST_F(XmlSearchTest, RequestsAtTheBoundsRunAndThosePastAreRefused) {
  const std::string negation = "<operation name=\"not\">";
  const std::string indirect =
      "<reference docprop_id=\"56105\" referencing=\"indirect\" dockind_id=\"56001\">";
  const int levels = core::kXmlishMaxDepth - 3;  // the request, its formal and the status
  // `count` elements `element` under one "or".
  const auto any_of = [](int count, const std::string& element) {
    std::string condition = "<operation name=\"or\">";
    for (int i = 0; i < count; ++i) condition += element;
    return condition + "</operation>";
  };
  const std::string status = "<status doceventkind_id=\"3853\"/>";
  // levels - 1 negations put the request one level short of kXmlishMaxDepth, and levels + 1 below
  // goes one level past it.
  const Ids readable{"56201", "56202", "56203", "56206"};
  // An even number of negations: the status itself.
  EXPECT_EQ(Found(Chain(levels - 1, negation, "</operation>")), readable);
  // kMaxSearchConditions statuses under one or is still run; one more is refused below.
  EXPECT_EQ(Found(any_of(docformz::kMaxSearchConditions, status)), readable);
  int32_t res = -5;
  // The chain runs but finds nothing: each level asks for a referenced document of kind 56001,
  // while every reference in the seed rows points at a kind 56002 document.
  EXPECT_EQ(Found(Chain(docformz::kMaxIndirectDepth, indirect, "</reference>"), &res), Ids{});
  EXPECT_EQ(res, -202);
  struct Case {
    std::string condition;
    const char* logged;
  };
  for (const Case& c : {
           // Each case is one step past the bound its message names: depth, element count,
           // indirect nesting and condition count.
           Case{Chain(levels + 1, negation, "</operation>"), "elements nested deeper than 256 levels"},
           Case{any_of(core::kXmlishMaxElements, "<e/>"), "more than 100000 elements"},
           Case{Chain(docformz::kMaxIndirectDepth + 1, indirect, "</reference>"),
                "indirect references nested deeper than 4 levels!"},
           Case{any_of(docformz::kMaxSearchConditions + 1, status), "more than 64 conditions!"},
       }) {
    Found(c.condition, &res);
    EXPECT_EQ(res, -201) << c.logged;
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
  // After the refusals the object still searches as before.
  EXPECT_EQ(Found("").size(), 4u);
}

// Worked: the first text holds two criteria and finds 56201, the only document with a date from
// 2020 on and a name ending in а; 56206's Зета ends in а but has no date row. With crit_count 3
// the same text is refused, as is a value that is not a number.
TEST_F(XmlSearchTest, CriteriaTextBecomesCountSubqueries) {
  struct Case {
    int32_t crit_count;
    const char* condition;
    int32_t res;
    Ids ids;
  };
  for (const Case& c : {
           Case{2, "56103d>='01.01.2020^00:00:00' AND 56101s LIKE '%а'", 0, {"56201"}},
           Case{1, "56105r = '56302'", 0, {"56203"}},
           Case{1, "56102.0n >= '25'", 0, {"56202", "56206"}},
           Case{0, "ignored", 0, {"56201", "56202", "56203", "56204", "56205", "56206"}},
           Case{3, "56103d>='01.01.2020^00:00:00' AND 56101s LIKE '%а'", -201, {}},
           Case{1, "56102n = '1) OR (1=1'", -201, {}},
       }) {
    // DocIsearch takes the kind, the criteria count and the text; with a count of zero all six
    // documents of the kind come back, the unreadable 56204 and the deleted 56205 included.
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocIsearch>(56001, c.crit_count, std::string(c.condition), list,
                                            res);
    EXPECT_EQ(res, c.res) << c.condition;
    if (res == 0) {
      // Not sorted, so the expected ids also fix the order in which the rows come back.
      EXPECT_EQ(Column(list, 0), c.ids) << c.condition;
    }
  }
  // The two refusals above leave these messages: the count mismatch and the value that is not a
  // number.
  EXPECT_TRUE(Logged("Error during DocFSearch(56001, ...)[PARSE] : parsed criteries count not "
                     "equals requested criteries count"));
  EXPECT_TRUE(Logged("Error during DocFSearch(56001, ...)[PARSE] : '1) OR (1=1' is not a valid "
                     "number"));
}

}  // namespace
}  // namespace talvex::docformz::testing
