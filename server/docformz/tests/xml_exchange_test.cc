// The document forms object's XML exchange over IIOP against the test server: imports through
// staging rows, manual loads and exports by selection code, the exports of documents and kinds,
// the base texts and the replication changes, and the protocols of jobs and exchanges. On the
// kernel suites' calculation rows (kinds 37001 to 37004, documents 37201 and 37202).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/tests/formalized_fixture.h"
#include "server/forms/xml_import.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
namespace calc = kernel::testing::calc;

constexpr int32_t kJob = 57700;  // the job number the suite's exchanges file under

// One vocabulary value, id 57601, for the kind used by kKinds and Data.
constexpr char kVocabs[] =
    "<VOCABS><VALUE VOCAB=\"Doc_Kind\" ID=\"57601\" CODE=\"5761\" PARENT=\"0\" NAME=\"Импорт\">"
    "IMPORTED</VALUE></VOCABS>";
// One text property, id 57611, of kind 57601, whose DESCR the import test reads back.
constexpr char kKinds[] =
    "<DOCKINDS><PROPERTY ID=\"57611\" DOCKIND_ID=\"57601\" NAME=\"Поле\" DESCR=\"FIELD\""
    " KIND=\"1\" OBJECT=\"\"/></DOCKINDS>";

std::string Data(int32_t document_id, const std::string& value) {
  // One document of kind 57601 with a single value for 57611 at plural 0. The value is put into
  // the XML as given, without escaping.
  return "<DOCUMENTS><DOCUMENT ID=\"" + std::to_string(document_id) +
         "\" DOCKIND_ID=\"57601\" DESCR=\"Импортный\"><VALUE DOCPROP_ID=\"57611\" PLURAL=\"0\">" +
         value + "</VALUE></DOCUMENT></DOCUMENTS>";
}

// A text as clients send it: one string column, one row per piece.
Variant Transport(const std::vector<std::string>& pieces) {
  // One string column and one row per piece, in order. The object joins the rows back into one
  // text.
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString}, core::NullAware::kOn);
  for (const std::string& piece : pieces) table.AddRow({piece});
  return table.SaveToVariant(true);
}
// The single-piece form.
Variant Transport(const std::string& text) { return Transport(std::vector<std::string>{text}); }

// The one cell of an answered transport table.
std::string Text(const Variant& table) {
  const std::vector<std::string> rows = TableRows(table);
  // A table with more or fewer than one row yields "rows: N", so an equality check fails with the
  // row count in view.
  return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// TearDown deletes what the suite's imports and loads create: documents 57621 to 57629, property
// 57611, vocabulary value 57601, and the trace rows of the R57 roots and kJob.
class XmlExchangeTest : public testing::FormalizedDocumentsTest {
 protected:
  void TearDown() override {
    // Values go before their documents_tree rows.
    Run("delete from doc_properties where document_id between 57621 and 57629");
    Run("delete from documents_tree where document_id between 57621 and 57629");
    Run("delete from doc_kind_properties where docprop_id = 57611");
    Run("delete from vocabs where value_id = 57601");
    // In the LIKE pattern, "\\_" reaches SQL as an escaped, literal underscore. It matches staging
    // rows such as CLOB3_R574_ of any prefix digit.
    Run("delete from xml_trace where xml_root like 'CLOB%\\_R57%' or xml_job_num = " +
        std::to_string(kJob));
    FormalizedDocumentsTest::TearDown();
  }

  int32_t Import(const std::string& root, const Variant& vocabs, const Variant& kinds,
                 const Variant& data) {
    // Starts at -5, a value none of the checks below expect, so an unwritten status cannot match.
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFXMLImport>(Variant(root), vocabs, kinds, data, kJob, res);
    return res;
  }
  // Always sends all three texts, with document 57621 holding "ручное". The conditions code alone
  // decides which of them are staged and loaded.
  int32_t ManualLoad(const std::string& root, int32_t conditions) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFStartManualLoaderXML>(
        Variant(root), Transport(kVocabs), Transport(kKinds), Transport(Data(57621, "ручное")),
        conditions, kJob, res);
    return res;
  }
  struct Parsed {
    int32_t res = -5;
    std::string vocabs, structure, data;
  };
  Parsed Parse(const std::string& doc_type, const std::string& filter, int32_t seldocid,
               const std::string& select, int32_t path, int32_t conditions,
               const std::string& checked) {
    Parsed p;
    // Outputs for the vocabularies, structure and data texts, in that order, matching the fields
    // of Parsed.
    Variant clob1, clob2, clob3;
    docformz_->Call<&IDocFormz::DocFStartManualParserXML>(
        Variant(doc_type), Variant(filter), seldocid, Variant(select), clob1, clob2, clob3, path,
        conditions, Variant(checked), kJob, p.res);
    // Each text is read only on success, and each must arrive as a one-row table. On failure all
    // three outputs must stay empty.
    if (p.res == 0) {
      p.vocabs = Text(clob1);
      p.structure = Text(clob2);
      p.data = Text(clob3);
    } else {
      EXPECT_TRUE(clob1.IsEmpty() && clob2.IsEmpty() && clob3.IsEmpty());
    }
    return p;
  }
  // Staging rows of a Root left in xml_trace.
  static std::string Staged(const std::string& root) {
    // "CLOB_" matches any one character after CLOB, so the count covers staging rows of all three
    // texts of that root.
    return Run("select count(*) from xml_trace where xml_root like 'CLOB_\\_" + root + "\\_%'");
  }
  static std::string Loaded(int32_t document_id) {
    // The tests treat an empty text as "the document has no values".
    return Run("select string_agg(doc_prop_value, ',') from doc_properties where document_id = " +
               std::to_string(document_id));
  }
};

TEST_F(XmlExchangeTest, ImportWithoutTextsRunsNoLoader) {
  // An unset Variant and a NULL one must both count as "no text". With all three texts absent,
  // nothing is staged and no loader protocol row is written.
  for (const Variant& none : {Variant(), Variant::Null()}) {
    EXPECT_EQ(Import("R571", none, none, none), 0);
  }
  EXPECT_EQ(Staged("R571"), "0");
  EXPECT_EQ(Run("select count(*) from xml_trace where xml_job_num = " + std::to_string(kJob)),
            "0");
}

TEST_F(XmlExchangeTest, ImportLoadsTheRowsOfATransportTableAsOneTextAndDeletesItsStaging) {
  // With a numbered session current: staging, loading and commits all on the main session.
  ASSERT_EQ(NumSession(), 1);
  // Split where a careless join would break the XML.
  EXPECT_EQ(Import("R572",
                   Transport({"<VOCABS><VALUE VOCAB=\"Doc_Kind\" ID=\"57601\" CODE=\"5761\"",
                              " PARENT=\"0\" NAME=\"Импорт\">IMPORTED</VALUE>", "</VOCABS>"}),
                   Transport(kKinds), Transport(Data(57622, "значение"))),
            0);
  EXPECT_EQ(Run("select value from vocabs where value_id = 57601"), "IMPORTED");
  EXPECT_EQ(Run("select docprop_descr from doc_kind_properties where docprop_id = 57611"),
            "FIELD");
  EXPECT_EQ(Loaded(57622), "значение");
  // The staging rows of R572 are gone after a successful load.
  EXPECT_EQ(Staged("R572"), "0");
  // One protocol row per loader, committed.
  EXPECT_EQ(Run("select count(*) from xml_trace where xml_root = 'LOADER' and xml_job_num = " +
                std::to_string(kJob)),
            "3");
}

TEST_F(XmlExchangeTest, FailedImportDeletesItsStagingRowsAndKeepsNoLoaderWork) {
  // The data loader fails after the vocabularies' loader ran in the same block.
  EXPECT_EQ(Import("R573", Transport(kVocabs), Variant(), Transport("<DOCUMENTS><DOCUMENT")),
            -201);
  EXPECT_TRUE(ProtocolHas("802. SQL ошибка при загрузке XML : "));
  EXPECT_EQ(Staged("R573"), "0");
  // The commit comes after the failure. The vocabulary row loaded earlier in that call is still
  // absent afterwards, so that loader's work is not kept.
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Run("select count(*) from vocabs where value_id = 57601"), "0");
}

TEST_F(XmlExchangeTest, ImportsOfOneRootInOneSecondReadTheirOwnTexts) {
  // Another import of the same Root in flight, its row named as the bare layout (prefix, Root,
  // second) would name it, for this second and the next.
  Run("insert into xml_trace (xml_root, xml_mode, xml_message)"
      " select 'CLOB3_R574_' || to_char(localtimestamp + s * interval '1 second',"
      " 'DD.MM.YYYY^HH24:MI:SS'), 0, 'чужой' from generate_series(0, 1) s");
  EXPECT_EQ(Import("R574", Variant(), Variant(), Transport(Data(57623, "первое"))), 0);
  EXPECT_EQ(Import("R574", Variant(), Variant(), Transport(Data(57624, "второе"))), 0);
  EXPECT_EQ(Loaded(57623), "первое");
  EXPECT_EQ(Loaded(57624), "второе");
  // Both imports loaded their own value and removed their own staging. Only the two rows inserted
  // above remain.
  EXPECT_EQ(Staged("R574"), "2");  // the other import's rows only
}

TEST_F(XmlExchangeTest, ManualLoadHandlesTheTextsItsCodeSelects) {
  // With code 3 only the vocabulary text lands. The property and the document, sent in the same
  // call, are not loaded.
  EXPECT_EQ(ManualLoad("R575", 3), 0);
  EXPECT_EQ(Run("select value from vocabs where value_id = 57601"), "IMPORTED");
  EXPECT_EQ(Run("select count(*) from doc_kind_properties where docprop_id = 57611"), "0");
  EXPECT_EQ(Loaded(57621), "");
  EXPECT_EQ(Staged("R575"), "0");

  // Code 8 selects nothing: refused before anything is staged or run.
  Run("delete from vocabs where value_id = 57601");
  EXPECT_EQ(ManualLoad("R576", 8), -201);
  EXPECT_TRUE(ProtocolHas("802. SQL ошибка при загрузке XML : "));
  EXPECT_EQ(Staged("R576"), "0");
  EXPECT_EQ(Run("select count(*) from vocabs where value_id = 57601"), "0");

  // A selected text that is not there fails the load.
  int32_t res = -5;
  // Code 2 selects a text that the call leaves unset, so the load fails with -201 and nothing
  // staged remains.
  docformz_->Call<&IDocFormz::DocFStartManualLoaderXML>(Variant("R577"), Transport(kVocabs),
                                                        Variant(), Variant(), 2, kJob, res);
  EXPECT_EQ(res, -201);
  EXPECT_EQ(Staged("R577"), "0");
}

TEST_F(XmlExchangeTest, ManualExportWritesOnlyTheTextsItsCodeSelects) {
  const std::string card = "ID=\"37201\"";
  // Code 5 exports only the data. The two skipped texts come back as fixed messages rather than
  // empty tables.
  const Parsed data = Parse("37002", "", calc::kCard, "", 0, 5, "");
  ASSERT_EQ(data.res, 0);
  EXPECT_EQ(data.vocabs, "в соответствии выбором пользователя словари не выгружены");
  EXPECT_EQ(data.structure, "в соответствии выбором пользователя структура не выгружена");
  EXPECT_TRUE(Has(data.data, card)) << data.data;

  // Code 3 exports only the vocabularies, with the other two texts as their messages.
  const Parsed vocabs = Parse("37002", "", calc::kCard, "", 0, 3, "");
  ASSERT_EQ(vocabs.res, 0);
  EXPECT_TRUE(Has(vocabs.vocabs, "VOCAB=\"CalcUnits\"")) << vocabs.vocabs;
  EXPECT_EQ(vocabs.structure, "в соответствии выбором пользователя структура не выгружена");
  EXPECT_EQ(vocabs.data, "в соответствии выбором пользователя данные не выгружены");
}

TEST_F(XmlExchangeTest, ManualExportSplitsItsListsAtTheirSemicolons) {
  // Chk_list: an item counts only when a ";" ends it.
  struct Values {
    std::string checked;
    bool second;
  };
  // "37110;37111" has one item that ends in ";", so only 37110 is taken. The trailing ";" makes
  // 37111 count too.
  for (const Values& c : {Values{"37110;37111", false}, Values{"37110;37111;", true}}) {
    const Parsed p = Parse("", "", calc::kCard, "", 0, 5, c.checked);
    ASSERT_EQ(p.res, 0) << c.checked;
    EXPECT_TRUE(Has(p.data, "DOCPROP_ID=\"37110\"")) << c.checked;
    EXPECT_EQ(Has(p.data, "DOCPROP_ID=\"37111\""), c.second) << c.checked;
  }
  // Filtr: with path 1 its items are the filter, else it is the path without its last ";"; the
  // protocol row of the structure's export carries the path.
  struct Filter {
    int32_t path;
    std::string xml_path;
  };
  // Filter "37003;37001;". With path 0 the path is the filter without its last ";", "37003;37001".
  // With path 1 the protocol row's path is empty.
  for (const Filter& c : {Filter{0, "37003;37001"}, Filter{1, ""}}) {
    // The previous case's protocol row is rolled back, so the statistics below hold only this
    // call's row.
    docformz_->Call<&IDocFormz::Rollback>();  // the earlier case's protocol row
    const Parsed p = Parse("37002", "37003;37001;", 0, "", c.path, 4, "");
    ASSERT_EQ(p.res, 0) << c.path;
    for (const char* kind : {"37001", "37002", "37003"}) {
      // In both cases the structure holds kind 37002 and the two filter kinds, and not 37004.
      EXPECT_TRUE(Has(p.structure, "DOCKIND_ID=\"" + std::string(kind) + "\"")) << c.path;
    }
    EXPECT_FALSE(Has(p.structure, "DOCKIND_ID=\"37004\"")) << c.path;
    Variant list;
    int32_t res = -5;
    // The statistics row starts with "FETCH|" plus the path. Searching for '|' from index 6 stops
    // right after the path: "FETCH|37003;37001", or just "FETCH|" when the path is empty.
    docformz_->Call<&IDocFormz::DocFGetXMLStatistic>(Variant(""), kJob, list, res);
    const std::vector<std::string> rows = TableRows(list);
    ASSERT_EQ(rows.size(), 1u) << c.path;
    EXPECT_EQ(rows[0].substr(0, rows[0].find('|', 6)), "FETCH|" + c.xml_path) << c.path;
  }
}

TEST_F(XmlExchangeTest, ManualExportRunsTheSelectionOnlyWithoutADocument) {
  const std::string card = "ID=\"37201\"", target = "ID=\"37202\"";
  // Given a document, the selection is not run (it would fail).
  const Parsed given = Parse("", "", calc::kCard, "select 1 / 0 as document_id", 0, 5, "");
  ASSERT_EQ(given.res, 0);
  EXPECT_TRUE(Has(given.data, card));
  EXPECT_FALSE(Has(given.data, target));

  // With -1 in place of a document, the selection decides, and only 37202 is exported.
  const Parsed selected =
      Parse("", "", -1, "select document_id from documents_tree where document_id = 37202", 0,
            5, "");
  ASSERT_EQ(selected.res, 0);
  EXPECT_TRUE(Has(selected.data, target));
  EXPECT_FALSE(Has(selected.data, card));

  // No rows: nothing exported, all three texts empty.
  Variant clob1, clob2, clob3;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFStartManualParserXML>(
      Variant(""), Variant(""), -1, Variant("select document_id from documents_tree where false"),
      clob1, clob2, clob3, 0, 1, Variant(""), kJob, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(clob1.IsEmpty() && clob2.IsEmpty() && clob3.IsEmpty());
  EXPECT_TRUE(ProtocolHas("791. SQL ошибка при выгрузке XML : пустой список идентификаторов"));
}

TEST_F(XmlExchangeTest, DataExportChoosesDocumentsByIdAndSelection) {
  struct Case {
    int32_t docid;
    std::string select, props;
    int32_t res;
    std::vector<std::string> present, absent;
    std::string line;
  };
  const std::string card = "ID=\"37201\"", target = "ID=\"37202\"";
  // Only 37110 of the two properties is in "37110;". A docid of 0 lets the selection pick 37202.
  // With a document given, a selection without a document_id column, or with no rows, fails with
  // -1 and its own 791 line.
  const std::vector<Case> cases = {
      {calc::kCard, "", "37110;", 0, {card, "DOCPROP_ID=\"37110\""}, {"DOCPROP_ID=\"37111\""},
       "pkgXmlRepl.DocFetch"},
      {0, "select document_id from documents_tree where document_id = 37202", "", 0, {target},
       {card}, "pkgXmlRepl.DocFetch"},
      {calc::kCard, "select 37202 as x", "", -1, {}, {},
       "791. SQL ошибка при выгрузке XML : запрос не содержит поле [DOCUMENT_ID] при выгрузке"
       " XML"},
      {calc::kCard, "select document_id from documents_tree where false", "", -1, {}, {},
       "791. SQL ошибка при выгрузке XML : пустой список идентификаторов информационных объектов"
       " при выгрузке XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select + " / " + c.props);
    Variant xml;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFDataXMLExport>(c.docid, Variant(c.select), Variant(c.props),
                                                  kJob, Variant(""), xml, res);
    EXPECT_EQ(res, c.res);
    EXPECT_TRUE(ProtocolHas(c.line));
    // A failed export must leave the output empty. Only successful cases are searched for their
    // parts.
    if (res != 0) {
      EXPECT_TRUE(xml.IsEmpty());
      continue;
    }
    const std::string text = Text(xml);
    for (const std::string& part : c.present) EXPECT_TRUE(Has(text, part)) << part;
    for (const std::string& part : c.absent) EXPECT_FALSE(Has(text, part)) << part;
  }
}

TEST_F(XmlExchangeTest, WritingSelectionsAreRefusedAndChangeNothing) {
  // A data-modifying CTE that returns a document_id column. Running it would delete job 37077's
  // trace rows.
  const std::string writing =
      "with d as (delete from job_trace where job = 37077 returning job as document_id)"
      " select document_id from d";
  Variant xml;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFDataXMLExport>(0, Variant(writing), Variant(""), kJob,
                                                 Variant(""), xml, res);
  EXPECT_EQ(res, -201);
  Variant clob1, clob2, clob3;
  docformz_->Call<&IDocFormz::DocFStartManualParserXML>(Variant(""), Variant(""), -1,
                                                        Variant(writing), clob1, clob2, clob3, 0,
                                                        5, Variant(""), kJob, res);
  // Both export paths refuse the statement with -201, and neither leaves a change behind.
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("791. SQL ошибка при выгрузке XML : "));
  // After the commit, job 37077 still has its 2 rows, so the refused statements deleted nothing.
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Run("select count(*) from job_trace where job = 37077"), "2");
}

TEST_F(XmlExchangeTest, KindsAreExportedWithTheVocabulariesTheirPropertiesName) {
  Variant kinds, vocabs;
  int32_t res = -5;
  // As with the checked lists, only items ended by ";" count in "37003;37001". The vocabularies
  // named by the exported properties are returned as a second text.
  docformz_->Call<&IDocFormz::DocFDocKindXMLExport>(Variant("37002"), Variant("37003;37001"),
                                                    kJob, kinds, vocabs, res);
  ASSERT_EQ(res, 0);
  const std::string text = Text(kinds);
  EXPECT_TRUE(Has(text, "DOCKIND_ID=\"37002\""));
  EXPECT_TRUE(Has(text, "DOCKIND_ID=\"37003\""));
  EXPECT_FALSE(Has(text, "DOCKIND_ID=\"37001\""));  // no ";" after it
  EXPECT_TRUE(Has(Text(vocabs), "килограмм"));
  EXPECT_TRUE(ProtocolHas("pkgXmlRepl.DocFetchProperties"));
}

// What an installation exports, another one loads: the object's exports read back into a
// database of their own through the same staging and loaders as the import.
TEST_F(XmlExchangeTest, AnExportLoadsIntoASecondDatabase) {
  // The kinds and vocabularies of kind 37002, and the data of document kCard, exported from this
  // database.
  Variant kinds, vocabs, data;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFDocKindXMLExport>(Variant("37002"), Variant(""), kJob, kinds,
                                                    vocabs, res);
  ASSERT_EQ(res, 0);
  docformz_->Call<&IDocFormz::DocFDataXMLExport>(calc::kCard, Variant(""), Variant(""), kJob,
                                                 Variant(""), data, res);
  ASSERT_EQ(res, 0);

  // A separate empty database and session. Its rows are compared against this one's.
  talvex::testing::TestDatabase second;
  db::Session other;
  other.LogOn(talvex::testing::ServerRole(), "", second.conninfo());
  // Returns an empty text when a query yields no row, so the check before the load can compare
  // with "".
  const auto read = [&](const std::string& sql) {
    db::Query q(&other);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? std::string() : q.Field(0).AsString();
  };
  const std::string properties =
      "select string_agg(docprop_id || ':' || docprop_name || ':' || docprop_descr, ','"
      " order by docprop_id) from doc_kind_properties where dockind_id = 37002";
  const std::string values =
      "select string_agg(docprop_id || ':' || doc_prop_value, ',' order by docprop_id, plural)"
      " from doc_properties where document_id = 37201 and repeat = 0 and multi = 0";
  // The second database starts without kind 37002's properties.
  ASSERT_EQ(read(properties), "");

  forms::StagedTexts staged;
  // The prefixes CLOB1_, CLOB2_ and CLOB3_ stage the vocabularies, the structure and the data
  // under one root, R578. LoadStaged then loads them with the package loaders.
  staged.vocabs = forms::StageXmlClob(other, "CLOB1_", Variant("R578"), vocabs);
  staged.structure = forms::StageXmlClob(other, "CLOB2_", Variant("R578"), kinds);
  staged.data = forms::StageXmlClob(other, "CLOB3_", Variant("R578"), data);
  forms::LoadStaged(other, forms::Loaders::kPackage, staged, Variant("R578"), kJob);
  // LoadStaged runs on the other session. Its work is committed here before it is read back.
  other.Commit();

  EXPECT_EQ(read(properties), Run(properties));
  EXPECT_EQ(read(values), Run(values));
  // Rules out a match between two empty results.
  EXPECT_NE(read(values), "");
  EXPECT_EQ(read("select doc_descr from documents_tree where document_id = 37201"),
            Run("select doc_descr from documents_tree where document_id = 37201"));
  other.LogOff();
}

TEST_F(XmlExchangeTest, LoadXmlPutsTheObjectBackOnTheMainSession) {
  ASSERT_EQ(NumSession(), 1);
  // An uncommitted row on the numbered session "DocFormz1".
  ASSERT_EQ(Exec("DocFormz1", "insert into job_trace (job, job_message) values (57090, 'там')"),
            0);
  Variant list;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFGetJobStatistic>(57090, list, res);
  // Seen because the object still works on that session.
  ASSERT_EQ(TableRows(list).size(), 1u);  // read on the numbered session

  Variant props, vocabs, resources;
  // LoadXML returns the property and vocabulary texts. It leaves resources as "файл пуст" exactly
  // when no resource with rs_id > 0 exists.
  docformz_->Call<&IDocFormz::LoadXML>(props, vocabs, resources, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(Has(Text(props), "<DOCKINDS><PROPERTY"));
  EXPECT_TRUE(Has(Text(vocabs), "VOCAB=\"CalcUnits\""));
  const bool any_resource = Run("select count(*) from resources where rs_id > 0") != "0";
  EXPECT_EQ(Text(resources) == "файл пуст", !any_resource) << Text(resources);

  // After LoadXML the object is on the main session, so the other session's uncommitted row is no
  // longer visible and the list is empty.
  docformz_->Call<&IDocFormz::DocFGetJobStatistic>(57090, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(TableRows(list).empty());
}

TEST_F(XmlExchangeTest, LoadLastXmlAnswersTheChangesAndAnEmptyDeletionList) {
  Variant props, vocabs, deleted;
  int32_t res = -5;
  // With no changes, the properties and vocabularies come back as empty root elements and the
  // deletion list stays unset.
  docformz_->Call<&IDocFormz::LoadLastXML>(46000.0, props, vocabs, deleted, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Text(props), "<PROPERTIES/>");
  EXPECT_EQ(Text(vocabs), "<VOCABS/>");
  EXPECT_TRUE(deleted.IsEmpty());
}

TEST_F(XmlExchangeTest, JobStatisticsMergeTracedAndRunningRowsWithoutDuplicates) {
  Variant list;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFGetJobStatistic>(calc::kJob, list, res);
  EXPECT_EQ(res, 0);
  // Three rows of calc::kJob, ordered by time.
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"37077|01.03.2026 10:00:00|начало",
                                                       "37077|01.03.2026 10:05:00|шаг",
                                                       "37077|01.03.2026 10:09:00|идёт"}));
}

TEST_F(XmlExchangeTest, XmlStatisticsComeNewestFirst) {
  // Three rows of kJob and one of another job, inserted out of time order. C has a NULL path.
  Run("insert into xml_trace (xml_root, xml_path, xml_timestamp, xml_message, xml_job_num)"
      " values ('A', 'p1', '2026-03-01 10:00:00', 'первое', " + std::to_string(kJob) + "),"
      " ('B', 'p2', '2026-03-01 12:00:00', 'третье', " + std::to_string(kJob) + "),"
      " ('C', NULL, '2026-03-01 11:00:00', 'второе', " + std::to_string(kJob) + "),"
      " ('D', 'p4', '2026-03-01 13:00:00', 'чужое', " + std::to_string(kJob + 1) + ")");
  Variant list;
  int32_t res = -5;
  // The first argument does not filter. The answer lists the three kJob rows by time, newest
  // first, with C's NULL path as an empty field and the other job's row left out.
  docformz_->Call<&IDocFormz::DocFGetXMLStatistic>(Variant("ignored"), kJob, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"B|p2|01.03.2026 12:00:00|третье",
                                                       "C||01.03.2026 11:00:00|второе",
                                                       "A|p1|01.03.2026 10:00:00|первое"}));
  // TearDown removes only kJob's trace rows, so the other job's row is deleted here.
  Run("delete from xml_trace where xml_job_num = " + std::to_string(kJob + 1));
}

TEST_F(XmlExchangeTest, AnUnregisteredObjectAnswers202AndRunsNothing) {
  using Stub = remote::TDocFormzStub;
  // A new DocFormz object on the server, not registered. Every XML call below must refuse it.
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  Stub& fresh = dynamic_cast<Stub&>(*stub);
  Variant a, b, c;
  int32_t n = 0;
  // One entry per exchange call, each run against the same new object. The outputs a, b and c are
  // shared.
  const struct {
    const char* name;
    std::function<void(Stub&)> call;  // its status into n
  } cases[] = {
      {"DocFXMLImport",
       [&](Stub& d) {
         d.Call<&IDocFormz::DocFXMLImport>(Variant("R579"), Variant(), Variant(),
                                           Transport(Data(57625, "x")), kJob, n);
       }},
      {"DocFStartManualLoaderXML",
       [&](Stub& d) {
         d.Call<&IDocFormz::DocFStartManualLoaderXML>(Variant("R579"), Variant(), Variant(),
                                                      Transport(Data(57625, "x")), 5, kJob, n);
       }},
      {"DocFStartManualParserXML",
       [&](Stub& d) {
         d.Call<&IDocFormz::DocFStartManualParserXML>(Variant(""), Variant(""), 1, Variant(""),
                                                      a, b, c, 0, 1, Variant(""), kJob, n);
       }},
      {"DocFDataXMLExport",
       [&](Stub& d) {
         d.Call<&IDocFormz::DocFDataXMLExport>(1, Variant(""), Variant(""), kJob, Variant(""),
                                               a, n);
       }},
      {"DocFDocKindXMLExport",
       [&](Stub& d) {
         d.Call<&IDocFormz::DocFDocKindXMLExport>(Variant("1"), Variant(""), kJob, a, b, n);
       }},
      {"LoadXML", [&](Stub& d) { d.Call<&IDocFormz::LoadXML>(a, b, c, n); }},
      {"LoadLastXML", [&](Stub& d) { d.Call<&IDocFormz::LoadLastXML>(46000.0, a, b, c, n); }},
      {"DocFGetJobStatistic",
       [&](Stub& d) { d.Call<&IDocFormz::DocFGetJobStatistic>(calc::kJob, a, n); }},
      {"DocFGetXMLStatistic",
       [&](Stub& d) { d.Call<&IDocFormz::DocFGetXMLStatistic>(Variant(""), kJob, a, n); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before each call, so that -202 must come from that call.
    n = 1;
    c.call(fresh);
    EXPECT_EQ(n, -202);
  }
  // Nothing of the refused import or load was staged, and document 57625 holds no values.
  EXPECT_EQ(Staged("R579"), "0");
  EXPECT_EQ(Loaded(57625), "");
}

}  // namespace
}  // namespace talvex::docformz
