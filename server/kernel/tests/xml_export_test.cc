// Documents and document kinds exported as XML, and job statistics, over IIOP against the
// test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/calc_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
namespace calc = testing::calc;

// Runs on the calc documents fixture, whose documents, properties, protocol and job 37077 the
// cases below read.
class XmlExportTest : public testing::CalcDocumentsTest {
 protected:
  // The one cell of an export's table.
  static std::string Xml(const Variant& table) {
    const std::vector<std::string> rows = TableRows(table);
    // Any other row count yields "rows: N" (two rows give "rows: 2"), so every find in a test
    // fails and the count shows in the failure message.
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
  }
};

// With an empty selection only the given document is exported; a selection replaces the id, and a
// property list limits which properties appear.
TEST_F(XmlExportTest, DocumentsAreChosenByIdAndSelectionWithTheListedProperties) {
  struct Case {
    int32_t docid;
    std::string select, props;
    int32_t res;
    std::vector<std::string> present, absent;
    std::string line;
  };
  // Attribute text as the export writes it, searched for as substrings.
  const std::string card = "ID=\"37201\"", target = "ID=\"37202\"",
                    value = "DOCPROP_ID=\"37110\"", second = "DOCPROP_ID=\"37111\"";
  // The property list counts only entries ended by ';': "37110;37111" exports 37110 alone, while
  // "37110;37111;" exports both. A selection without a DOCUMENT_ID column, or one that returns no
  // rows, fails with -1.
  const std::vector<Case> cases = {
      {calc::kCard, "", "37110;", 0, {card, value, "своё"}, {second, target}, ""},
      {calc::kCard, "", "37110;37111", 0, {card, value}, {second}, ""},
      {calc::kCard, "", "37110;37111;", 0, {card, value, second, "второе"}, {target}, ""},
      {0, "select document_id from documents_tree where document_id = 37202", "", 0,
       {target, "чужое"}, {card}, ""},
      {calc::kCard, "select 37202 as x", "", -1, {}, {},
       "791. SQL ошибка при выгрузке XML : запрос не содержит поле [DOCUMENT_ID] при выгрузке"
       " XML"},
      {calc::kCard, "select document_id from documents_tree where false", "", -1, {}, {},
       "791. SQL ошибка при выгрузке XML : пустой список идентификаторов информационных объектов"
       " при выгрузке XML"},
  };
  for (const Case& c : cases) {
    // Failure messages name the case by its selection and property list.
    SCOPED_TRACE(c.select + " / " + c.props);
    Variant xml;
    // Set to a value no case expects, so a call that leaves it unset cannot pass as 0.
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFDataXMLExport>(c.docid, Variant(c.select), Variant(c.props), 5,
                                               Variant(""), xml, res);
    EXPECT_EQ(res, c.res);
    // A failed export must leave the table empty and write its numbered message to the protocol.
    if (res != 0) {
      EXPECT_TRUE(xml.IsEmpty());
      EXPECT_TRUE(ProtocolHas(c.line));
      continue;
    }
    const std::string text = Xml(xml);
    for (const std::string& part : c.present) EXPECT_NE(text.find(part), std::string::npos) << part;
    for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;
  }
  // Checked once after all cases, since every export logs the same start line.
  EXPECT_TRUE(ProtocolHas("Start pkgXmlRepl.DocFetch"));
}

// The row inserted before the failing export must be gone even after a Commit, which shows that
// the failure rolled the session back rather than leaving the insert pending.
TEST_F(XmlExportTest, FailingExportRollsTheSessionBack) {
  ASSERT_EQ(Exec("Kernel", "insert into job_trace (job, job_message) values (37090, 'waits')"),
            0);
  Variant xml;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFDataXMLExport>(calc::kCard, Variant("select 1 / 0 as document_id"),
                                             Variant(""), 5, Variant(""), xml, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("784. SQL ошибка при вычислении иностранного поля(frgn) : "));
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Run("select count(*) from job_trace where job = 37090"), "0");
}

// A selection carrying a second statement is refused with -201, and job 37077 keeps both of its
// traced rows, so the delete never ran.
TEST_F(XmlExportTest, SelectionMayNotWrite) {
  Variant xml;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFDataXMLExport>(
      calc::kCard,
      Variant("select document_id from documents_tree where document_id = 37202;"
              " delete from job_trace"),
      Variant(""), 5, Variant(""), xml, res);
  EXPECT_EQ(res, -201);
  EXPECT_EQ(Run("select count(*) from job_trace where job = 37077"), "2");
}

// The kind list follows the same ';' rule: "37003;37001" drops 37001, while 37003 and the
// requested kind 37002 are exported either way, and 37004 never is.
TEST_F(XmlExportTest, KindsAreExportedWithTheVocabulariesTheirPropertiesName) {
  struct Case {
    std::string list;
    bool with_top;
  };
  for (const Case& c : {Case{"37003;37001;", true}, Case{"37003;37001", false}}) {
    Variant kinds, vocabs;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFDocKindXMLExport>(Variant("37002"), Variant(c.list), 5, kinds,
                                                  vocabs, res);
    EXPECT_EQ(res, 0) << c.list;
    const std::string text = Xml(kinds);
    EXPECT_NE(text.find("DOCKIND_ID=\"37002\""), std::string::npos) << c.list;
    EXPECT_NE(text.find("DOCKIND_ID=\"37003\""), std::string::npos) << c.list;
    EXPECT_EQ(text.find("DOCKIND_ID=\"37001\"") != std::string::npos, c.with_top) << c.list;
    EXPECT_EQ(text.find("DOCKIND_ID=\"37004\""), std::string::npos) << c.list;
    // The vocabulary export carries the CalcUnits vocabulary with its values.
    EXPECT_NE(Xml(vocabs).find("VOCAB=\"CalcUnits\""), std::string::npos) << c.list;
    EXPECT_NE(Xml(vocabs).find("килограмм"), std::string::npos) << c.list;
  }
  EXPECT_TRUE(ProtocolHas("Start pkgXmlRepl.DocFetchProperties"));
}

// Rows read as job|time|message in time order; three rows are expected in total.
TEST_F(XmlExportTest, JobStatisticsMergeTracedAndRunningRowsWithoutDuplicates) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetJobStatistic>(calc::kJob, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"37077|01.03.2026 10:00:00|начало",
                                                       "37077|01.03.2026 10:05:00|шаг",
                                                       "37077|01.03.2026 10:09:00|идёт"}));
}

// A stub that never registered is refused with -202 by both calls; res starts at 0 so that -202
// can only come from the call. kinds is reused as the output of the second call.
TEST_F(XmlExportTest, UnregisteredClientIsRefused) {
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  Variant kinds, vocabs;
  int32_t res = 0;
  stranger->Call<&IKernel::DocFDocKindXMLExport>(Variant("37002"), Variant(""), 5, kinds, vocabs,
                                                 res);
  EXPECT_EQ(res, -202);
  stranger->Call<&IKernel::DocFGetJobStatistic>(calc::kJob, kinds, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
