// The searches whose statement the object writes, as a registered client over IIOP: XML
// search requests translated, finished by DOCUMENTS and run (each condition, reference and
// status form against the documents a direct reading of the rows below gives), and the
// criteria search. Kind 53001 ("ПоискXML"): 53201 to 53206, of which 53204 is in a status the
// role may not read and 53205 deleted; kind 53002 ("Договор53"): 53301, 53302.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/tests/search_fixture.h"

namespace talvex::docformz::testing {
namespace {

using kernel::testing::Column;
using kernel::testing::DirectColumn;
using kernel::testing::Loaded;
using remote::IDocFormz;
using Ids = std::vector<std::string>;

constexpr const char* kRows[] = {
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (904, 53001, 531, 0, 'ПоискXML', 'XMLSEARCH'), (904, 53002, 532, 0, 'Договор53', 'C53')",
    "insert into vocab_vocabs (vocab_id, vocab_name) values (5301, 'Цвета53')",
    "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
    " (5301, 53051, 1, 0, 'Красный', 'Red'), (5301, 53052, 2, 0, 'Синий', 'Blue')",
    "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_kind,"
    " docprop_object) values (53101, 53001, 'Название', 1, null),"
    " (53102, 53001, 'Сумма', 10, null), (53103, 53001, 'Дата', 2, null),"
    " (53104, 53001, 'Цвет', 4, ' Цвета53 '), (53105, 53001, 'Договор', 9, null),"
    " (53106, 53001, 'Зависимое', 1, null), (53401, 53002, 'Номер', 1, null)",
    "insert into doc_kind_prop_dependencies (dependent_docprop_id, docprop_id)"
    " values (53106, 53401)",
    "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id) values"
    " (53201, 0, '/\\', 'Альфа', 53001), (53202, 0, '/\\', 'O''Brien', 53001),"
    " (53203, 0, '/\\', 'Гамма', 53001), (53204, 0, '/\\', 'Дельта', 53001),"
    " (53205, 0, '/\\', 'Эпсилон', 53001), (53206, 0, '/\\', 'Зета', 53001),"
    " (53301, 0, '/\\', 'Договор-1', 53002), (53302, 0, '/\\', 'Договор-2', 53002)",
    "insert into doc_events (document_id, doceventkind_id, dockind_id, event_user, history)"
    " select d, case d when 53204 then 3854 when 53205 then 3855 else 3853 end,"
    " case when d < 53300 then 53001 else 53002 end, 1002, 0"
    " from unnest(array[53201, 53202, 53203, 53204, 53205, 53206, 53301, 53302]) d",
    "insert into doc_properties (document_id, docprop_id, doc_prop_value) values"
    " (53201, 53101, 'Альфа'), (53202, 53101, 'O''Brien'), (53203, 53101, null),"
    " (53206, 53101, 'Зета'),"
    " (53201, 53102, '10'), (53202, 53102, '25.5'), (53203, 53102, '-3'), (53206, 53102, '100'),"
    " (53201, 53103, '01.02.2020^00:00:00'), (53202, 53103, '15.06.2021^12:00:00'),"
    " (53201, 53104, '1'), (53202, 53104, '2'), (53203, 53104, '2'),"
    " (53301, 53401, 'A-1'), (53302, 53401, 'B-2')",
    "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
    " (53201, 53105, 53301), (53203, 53105, 53302)",
    "insert into doc_prop_dependencies (dependent_document_id, dep_prop_id, document_id)"
    " values (53201, 53106, 53301)",
    "insert into doc_formz_permissions (dockind_id, doceventkind_id, docprop_id, userrole_id,"
    " permission) values (53001, 3853, null, 847, 1), (53001, 3854, null, 847, 2),"
    " (53001, 3855, null, 847, 1), (53002, 3853, null, 847, 1)",
    "create function search53_ids(pattern text) returns setof integer language sql as"
    " $$ select document_id from documents_tree where doc_descr like pattern $$",
};

class XmlSearchTest : public DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    static bool made = false;
    if (made) return;
    made = true;
    for (const char* sql : kRows) kernel::testing::KernelServer::Get().Run(sql);
  }

  int32_t Search(const std::string& request, Variant& list) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFSearchXML>(request, list, res);
    return res;
  }
  // The ids found for a condition on kind 53001 given by id.
  Ids Found(const std::string& condition, int32_t* res = nullptr) {
    Variant list;
    const int32_t status =
        Search("<q><formal dockind_id=\"53001\">" + condition + "</formal></q>", list);
    if (res != nullptr) *res = status;
    if (status != 0) return {};
    Ids ids = Column(list, 0);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  bool Logged(const std::string& text) {
    const std::vector<std::string> lines = Protocol();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
};

TEST_F(XmlSearchTest, FindsWhatTheRowsHold) {
  // The readable documents of kind 53001: current status 'created', the only one whose
  // permission row holds bit 1 and is not 'deleted'.
  const Ids readable = DirectColumn(
      "select t.document_id from documents_tree t join doc_events e on e.document_id ="
      " t.document_id and e.history = 0 where t.dockind_id = 53001 and e.doceventkind_id = 3853"
      " order by 1");
  ASSERT_EQ(readable, (Ids{"53201", "53202", "53203", "53206"}));
  struct Case {
    const char* condition;
    Ids ids;
  };
  const std::vector<Case> cases = {
      {"", readable},
      {R"(<property docprop_name="Название" condition="e" type="s" doc_prop_value="Альфа"/>)",
       {"53201"}},
      {R"(<property docprop_id="53101" condition="E" type="s" doc_prop_value="O'Brien"/>)",
       {"53202"}},
      {R"(<property docprop_id="53102" condition="l" type="n" doc_prop_value="20"/>)",
       {"53201", "53203"}},
      {R"(<property docprop_id="53102" condition="nl" type="n" doc_prop_value="2.55E1"/>)",
       {"53202", "53206"}},
      {R"(<property docprop_id="53103" condition="ng" type="d" doc_prop_value="01.01.2021^00:00:00"/>)",
       {"53201"}},
      {R"(<property docprop_id="53104" condition="e" type="v" doc_prop_value="Red"/>)",
       {"53201"}},
      {R"(<property docprop_name="Цвет" condition="ne" type="v" doc_prop_value="Red"/>)",
       {"53202", "53203"}},
      {R"(<property docprop_id="53101" condition="in" type="s"><prop value="Альфа"/><prop value="Зета"/></property>)",
       {"53201", "53206"}},
      {R"(<property docprop_id="53104" condition="in" type="v"><prop value="Blue"/></property>)",
       {"53202", "53203"}},
      {R"(<property docprop_id="53101" condition="Like" type="s" doc_prop_value="З%"/>)",
       {"53206"}},
      {R"(<property docprop_id="53101" condition="is null"/>)", {"53203"}},
      {R"(<property docprop_id="53101" condition="IS NOT NULL"/>)", {"53201", "53202", "53206"}},
      {R"(<property docprop_id="53101" condition="d" type="n" valuevar="53202, 53206"/>)",
       {"53202", "53206"}},
      {R"(<property docprop_id="53101" condition="d" type="s" doc_prop_value="З%" valuevar="search53_ids"/>)",
       {"53206"}},
      {R"(<property docprop_id="53102" condition="max" type="n"/>)", {"53206"}},
      {R"(<property docprop_id="53102" condition="min" type="n"/>)", {"53203"}},
      {R"(<property docprop_id="53103" condition="max" type="d"/>)", {"53202"}},
      {R"(<property docprop_id="53106" condition="e" type="s" doc_prop_value="A-1" view_level="1"/>)",
       {"53201"}},
      {R"(<reference docprop_id="53105" referencing="direct"><ref value="53301"/></reference>)",
       {"53201"}},
      {R"(<reference docprop_name="Договор" referencing="indirect" dockind_name="Договор53"><property docprop_name="Номер" condition="e" type="s" doc_prop_value="B-2"/></reference>)",
       {"53203"}},
      {R"(<reference docprop_id="53105" referencing="indirect" dockind_id="53002"/>)",
       {"53201", "53203"}},
      {R"(<reference docprop_id="53105" referencing="is null"/>)", {"53202", "53206"}},
      {R"(<reference docprop_id="53105" referencing="is not null"/>)", {"53201", "53203"}},
      {R"(<status doceventkind_name="created"/>)", readable},
      {R"(<status doceventkind_name="saved"/>)", {}},
      {R"(<operation name="AND"><operation name="not"><property docprop_id="53102" condition="g" type="n" doc_prop_value="20"/></operation><property docprop_id="53101" condition="is not null"/></operation>)",
       {"53201"}},
      {R"(<operation name="or"><property docprop_id="53101" condition="e" type="s" doc_prop_value="Альфа"/><property docprop_id="53102" condition="e" type="n" doc_prop_value="100"/></operation>)",
       {"53201", "53206"}},
  };
  for (const Case& c : cases) {
    int32_t res = -5;
    const Ids found = Found(c.condition, &res);
    EXPECT_EQ(found, c.ids) << c.condition;
    EXPECT_EQ(res, c.ids.empty() ? -202 : 0) << c.condition;
  }

  // By the kind's name; the eight columns of a row.
  Variant list;
  ASSERT_EQ(Search("<q><formal dockind_name=\"ПоискXML\"><property docprop_id=\"53101\" "
                   "condition=\"e\" type=\"s\" doc_prop_value=\"Альфа\"/></formal></q>",
                   list),
            0);
  const core::TAnyArray row = Loaded(list);
  ASSERT_EQ(row.Count(), 1);
  std::string cells;
  for (int32_t c = 0; c < row.TypesCount(); ++c) cells += VarToStr(row.GetValue(0, c)) + "|";
  EXPECT_EQ(cells, "53201|Альфа|1|3853|created|Создан|1002|" +
                       DirectColumn("select get_contact_fullname(1002)")[0] + "|");
}

TEST_F(XmlSearchTest, FindsNothingWithoutTheReadingBit) {
  ASSERT_EQ(Exec("Kernel", "update doc_formz_permissions set permission = 2"
                           " where dockind_id = 53001 and doceventkind_id = 3853"),
            0);
  int32_t res = -5;
  EXPECT_EQ(Found("", &res), Ids{});
  EXPECT_EQ(res, -202);
  docformz_->Call<&IDocFormz::Rollback>();
  EXPECT_EQ(Found("").size(), 4u);
}

TEST_F(XmlSearchTest, RefusedRequestsAnswerTheirErrorInTheProtocol) {
  struct Case {
    const char* request;
    const char* logged;
  };
  for (const Case& c : {
           Case{"<q><formal dockind_id=\"53001\"></q>", "Error during DocFSearch(...)[] : line 1:"},
           Case{"<q><formal/></q>",
                "[XML-PARSER] {query::formal.*} must have dockind_id or dockind_name value!"},
           Case{"<q><formal dockind_id=\"53001\"><property docprop_id=\"53102\" condition=\"e\" "
                "type=\"n\" doc_prop_value=\"1 or 1=1\"/></formal></q>",
                "{query::formal.property.doc_prop_value} given value not a number!"},
           Case{"<q><formal dockind_id=\"53001\"><property docprop_id=\"53101\" condition=\"d\" "
                "type=\"s\" valuevar=\"pg_sleep; drop\"/></formal></q>",
                "invalid identifier"},
       }) {
    Variant list;
    EXPECT_EQ(Search(c.request, list), -201) << c.request;
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
}

TEST_F(XmlSearchTest, CriteriaTextBecomesCountSubqueries) {
  struct Case {
    int32_t crit_count;
    const char* condition;
    int32_t res;
    Ids ids;
  };
  for (const Case& c : {
           Case{2, "53103d>='01.01.2020^00:00:00' AND 53101s LIKE '%а'", 0, {"53201"}},
           Case{1, "53105r = '53302'", 0, {"53203"}},
           Case{1, "53102.0n >= '25'", 0, {"53202", "53206"}},
           Case{0, "ignored", 0, {"53201", "53202", "53203", "53204", "53205", "53206"}},
           Case{3, "53103d>='01.01.2020^00:00:00' AND 53101s LIKE '%а'", -201, {}},
           Case{1, "53102n = '1) OR (1=1'", -201, {}},
       }) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocIsearch>(53001, c.crit_count, std::string(c.condition), list,
                                            res);
    EXPECT_EQ(res, c.res) << c.condition;
    if (res == 0) EXPECT_EQ(Column(list, 0), c.ids) << c.condition;
  }
  EXPECT_TRUE(Logged("Error during DocFSearch(53001, ...)[PARSE] : parsed criteries count not "
                     "equals requested criteries count"));
  EXPECT_TRUE(Logged("Error during DocFSearch(53001, ...)[PARSE] : '1) OR (1=1' is not a valid "
                     "number"));
}

}  // namespace
}  // namespace talvex::docformz::testing
