// XML import through staging rows and the PKG_XML_REPL loaders, over IIOP against the test
// server. The texts have the layout the XML export writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/kernel/tests/form_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;

// One Doc_Kind vocabulary value, id 48601, for the kind the texts below use.
constexpr char kVocabs[] =
    "<VOCABS><VALUE VOCAB=\"Doc_Kind\" ID=\"48601\" CODE=\"4861\" PARENT=\"0\" NAME=\"Импорт\">"
    "IMPORTED</VALUE></VOCABS>";
// One property, 48611, on kind 48601, with descr FIELD.
constexpr char kKinds[] =
    "<DOCKINDS><PROPERTY ID=\"48611\" DOCKIND_ID=\"48601\" NAME=\"Поле\" DESCR=\"FIELD\""
    " KIND=\"1\" OBJECT=\"\"/></DOCKINDS>";

// A one-document text of kind 48601 that gives property 48611 a single value.
std::string Data(int32_t document_id, const std::string& value) {
  return "<DOCUMENTS><DOCUMENT ID=\"" + std::to_string(document_id) +
         "\" DOCKIND_ID=\"48601\" DESCR=\"Импортный\"><VALUE DOCPROP_ID=\"48611\" PLURAL=\"0\">" +
         value + "</VALUE></DOCUMENT></DOCUMENTS>";
}

// A text as clients send it: one string column, the text split over rows.
Variant Transport(const std::string& text) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString}, core::NullAware::kOn);
  // The split is by bytes, so it can fall inside a multi-byte Cyrillic character; the tests expect
  // the import to join the rows before reading the text. A 10-byte text becomes rows of 5 and 5.
  const std::size_t half = text.size() / 2;
  table.AddRow({text.substr(0, half)});
  table.AddRow({text.substr(half)});
  return table.SaveToVariant(true);
}

class XmlImportTest : public testing::FormsTest {
 protected:
  // Removes what the imports made, property values before their documents, and the staging and
  // trace rows of these roots and job 48701.
  static void TearDownTestSuite() {
    Run("delete from doc_properties where document_id between 48621 and 48629"
        " or document_id = 48230");
    Run("delete from documents_tree where document_id = 48230");
    Run("delete from documents_tree where document_id between 48621 and 48629");
    Run("delete from doc_kind_properties where docprop_id = 48611");
    Run("delete from vocabs where value_id = 48601");
    Run("delete from xml_trace where xml_root like 'CLOB%\\_R48%' or xml_job_num = 48701");
  }
  // The staging roots and job 48701 keep each import's rows apart from other tests' rows.
  int32_t Import(const std::string& root, const Variant& vocabs, const Variant& kinds,
                 const Variant& data, int32_t job = 48701) {
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFXMLImport>(Variant(root), vocabs, kinds, data, job, res);
    return res;
  }
  // The LIKE escapes the underscores, so root R483 matches names such as CLOB?_R483_..., with any
  // one character after CLOB.
  static std::string Staged(const std::string& root) {
    return Run("select count(*) from xml_trace where xml_root like 'CLOB_\\_" + root + "\\_%'");
  }
};

// One import loads all three texts: the vocabulary value, the kind's property and the document
// with its value.
TEST_F(XmlImportTest, KindsVocabulariesAndDataAreLoadedAndCommitted) {
  EXPECT_EQ(Import("R481", Transport(kVocabs), Transport(kKinds),
                   Transport(Data(48621, "значение"))),
            0);
  EXPECT_EQ(Run("select value from vocabs where value_id = 48601"), "IMPORTED");
  EXPECT_EQ(Run("select docprop_descr || dockind_id from doc_kind_properties where"
                " docprop_id = 48611"),
            "FIELD48601");
  EXPECT_EQ(Run("select d.doc_descr || ':' || p.doc_prop_value from documents_tree d join"
                " doc_properties p on p.document_id = d.document_id where d.document_id = 48621"),
            "Импортный:значение");
  EXPECT_EQ(Staged("R481"), "0");  // deleted before the commit

  Variant list;
  int32_t res = -5;
  // Statistics for job 48701 must list three rows.
  kernel_->Call<&IKernel::DocFGetXMLStatistic>(Variant(), 48701, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list).size(), 3u);
}

// An empty Variant and a null one both count as no text, so the call succeeds and stages nothing.
TEST_F(XmlImportTest, NoTextsLoadNothing) {
  EXPECT_EQ(Import("R482", Variant(), Variant(), Variant::Null()), 0);
  EXPECT_EQ(Staged("R482"), "0");
}

TEST_F(XmlImportTest, FailureKeepsTheStagingRowsAndTheNextImportReadsItsOwnText) {
  // Both in the same second as a rule: the names must still differ.
  EXPECT_EQ(Import("R483", Variant(), Variant(), Transport("<DOCUMENTS><DOCUMENT")), -201);
  EXPECT_TRUE(ProtocolHas("802. SQL ошибка при загрузке XML : "));
  EXPECT_EQ(Staged("R483"), "1");
  // The same root straight after must read its own text, not the failed import's row, so the
  // staging names must differ.
  EXPECT_EQ(Import("R483", Variant(), Variant(), Transport(Data(48622, "своё"))), 0);
  EXPECT_EQ(Run("select doc_prop_value from doc_properties where document_id = 48622"), "своё");
  EXPECT_EQ(Staged("R483"), "1");  // the failed import's row only
}

TEST_F(XmlImportTest, WhatTheExportWritesLoadsBack) {
  // A document of kind 48004 with two values of property 48107, at plural 0 and 1.
  Run("insert into documents_tree (document_id, doc_kind, doc_name, doc_descr, dockind_id)"
      " values (48230, 0, '/\\', 'Выгруженный', 48004)");
  Run("insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value)"
      " values (48230, 48107, 0, 0, 'текст'), (48230, 48107, 1, 0, 'ещё')");
  Variant kinds, vocabs, data;
  int32_t res = -5;
  // Kinds and data are exported under job 48702, which keeps them apart from job 48701.
  kernel_->Call<&IKernel::DocFDocKindXMLExport>(Variant("48004"), Variant(""), 48702, kinds,
                                                vocabs, res);
  ASSERT_EQ(res, 0);
  kernel_->Call<&IKernel::DocFDataXMLExport>(48230, Variant(""), Variant(""), 48702, Variant(""),
                                             data, res);
  ASSERT_EQ(res, 0);
  kernel_->Call<&IKernel::Commit>();
  // Removing the document and changing the property's descr means only the import can restore
  // them.
  Run("delete from doc_properties where document_id = 48230");
  Run("delete from documents_tree where document_id = 48230");
  Run("update doc_kind_properties set docprop_descr = 'changed' where docprop_id = 48107");

  // No vocabulary text is needed: the exported kinds and data alone restore the descr and both
  // values.
  EXPECT_EQ(Import("R484", Variant(), kinds, data), 0);
  EXPECT_EQ(Run("select docprop_descr || dockind_id from doc_kind_properties where"
                " docprop_id = 48107"),
            "TEXT48004");
  // string_agg ordered by plural puts the plural 0 value first, giving "текст,ещё".
  EXPECT_EQ(Run("select d.doc_descr || ':' || string_agg(p.doc_prop_value, ',' order by"
                " p.plural) from documents_tree d join doc_properties p on p.document_id ="
                " d.document_id where d.document_id = 48230 group by d.doc_descr"),
            "Выгруженный:текст,ещё");
}

}  // namespace
}  // namespace talvex::kernel
