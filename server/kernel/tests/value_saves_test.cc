// Whole saves of formalized documents through PKG_VALUES, over IIOP against the test server:
// nested documents with deletions (DocFInsValList) and one document (DocFUpdateValueAll).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/kernel/tests/form_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
namespace fm = testing::forms;

// Nested documents of kSource through kAnnex (existing, of kind kUpTree), and one to delete.
constexpr int32_t kFirst = 48220, kSecond = 48221, kDoomed = 48222;

struct ValueRow {
  int32_t group;     // the nested document's group
  int32_t document;  // the document the values belong to
  int32_t prop;
  int32_t kind;      // 1 values, 2 references
  std::vector<std::vector<std::string>> cells;  // values: 3 texts; references: target, flag
};

core::TAnyArray Nested(const ValueRow& v) {
  core::TAnyArray cells = core::TAnyArray::CreateTyped(
      v.kind == 2 ? std::vector<uint8_t>{core::akInteger, core::akInteger}
                  : std::vector<uint8_t>{core::akString, core::akString, core::akString},
      core::NullAware::kOn);
  for (const auto& row : v.cells) {
    if (v.kind == 2) {
      cells.AddRow({std::stoi(row[0]), std::stoi(row[1])});
    } else {
      cells.AddRow({row[0], row[1], row[2]});
    }
  }
  return cells;
}

// The input of DocFInsValList: the nested documents of (kSource, kAnnex), of kind kUpTree.
Variant NestedList(const std::vector<ValueRow>& rows) {
  core::TAnyArray list = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akInteger, core::akInteger, core::akInteger,
       core::akInteger, core::akInteger, core::akInteger, core::akNested},
      core::NullAware::kOn);
  for (const ValueRow& v : rows) {
    const int32_t r = list.AddRow({v.group, fm::kSource, fm::kAnnex, fm::kUpTree, v.document,
                                   v.prop, v.kind, 0, 0});
    list.GetNested(r, 8).Assign(Nested(v));
  }
  return list.SaveToVariant(true);
}

// The input of DocFUpdateValueAll: document, property, mode, an unread column, values.
Variant DocumentList(const std::vector<ValueRow>& rows) {
  core::TAnyArray list = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akByte, core::akInteger, core::akNested},
      core::NullAware::kOn);
  for (const ValueRow& v : rows) {
    const int32_t r = list.AddRow({v.document, v.prop, v.kind, 0, 0});
    list.GetNested(r, 4).Assign(Nested(v));
  }
  return list.SaveToVariant(true);
}

Variant IdList(const std::vector<int32_t>& ids) {
  core::TAnyArray list = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t id : ids) list.AddRow({id});
  return list.SaveToVariant(true);
}

class ValueSavesTest : public testing::FormsTest {
 protected:
  static void SetUpTestSuite() {
    FormsTest::SetUpTestSuite();
    Run("insert into documents_tree (document_id, doc_kind, doc_name, doc_descr, dockind_id)"
        " values (48220, 0, 'x', 'Первый', 48001), (48221, 0, 'x', 'Второй', 48001),"
        " (48222, 0, 'x', 'Удаляемый', 48001) on conflict do nothing");
  }
  void TearDown() override {
    kernel_->Call<&IKernel::Rollback>();
    FormsTest::TearDown();
  }

  struct Saved {
    int32_t res = -5;
    std::string emsg = "x";
  };
  Saved InsValList(const Variant& list, const Variant& dellist, int32_t session_num = -1) {
    Saved s;
    kernel_->Call<&IKernel::DocFInsValList>(0, list, session_num, s.emsg, dellist, s.res);
    return s;
  }

  // The protocol's lines that hold one of `fragments`, in file order, as the fragment held.
  std::vector<std::string> ProtocolSequence(const std::vector<std::string>& fragments) {
    std::vector<std::string> seen;
    for (const std::string& line : testing::LogLines(testing::ProtocolFile(server_.Db(), usernum_))) {
      for (const std::string& f : fragments) {
        if (line.find(f) != std::string::npos) seen.push_back(f);
      }
    }
    return seen;
  }
};

TEST_F(ValueSavesTest, NestedDocumentsAreSavedUncommittedWithTheirProtocolLines) {
  const std::string v1500(1500, 'a');
  const std::string v1501 = std::string(1500, 'b') + "ы";
  ASSERT_EQ(Exec("Kernel", "insert into doc_references (docsource_id, docpropsource_id,"
                           " doctarget_id) values (48220, 48106, 48203)"),
            0);
  const Saved s = InsValList(
      NestedList({{5, kFirst, fm::kTitle, 1, {{v1500, "u", "l"}, {"", "", ""}}},
                  {5, kFirst, fm::kAnnex, 2, {{"48202", "0"}, {"48203", "1"}}},
                  {7, kSecond, fm::kTitle, 1, {{v1501, "", ""}}}}),
      IdList({kDoomed}));
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(s.emsg, "");
  const auto value = [](int32_t doc, int plural, int multi) {
    return "(select coalesce(doc_prop_clob, doc_prop_value) from doc_properties where"
           " document_id = " + std::to_string(doc) + " and docprop_id = 48105 and plural = " +
           std::to_string(plural) + " and multi = " + std::to_string(multi) + ")";
  };
  EXPECT_TRUE(Holds("Kernel", value(kFirst, 0, 0) + " = '" + v1500 + "'"));
  EXPECT_TRUE(Holds("Kernel", value(kFirst, 0, 1) + " = 'u'"));
  EXPECT_TRUE(Holds("Kernel", value(kFirst, 1, 0) + " is null and exists (select 1 from"
                              " doc_properties where document_id = 48220 and plural = 1)"));
  EXPECT_TRUE(Holds("Kernel", value(kSecond, 0, 0) + " = '" + v1501 + "'"));  // whole
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from doc_references where docsource_id = 48220"
                              " and doctarget_id = 48202) and not exists (select 1 from"
                              " doc_references where docsource_id = 48220 and doctarget_id ="
                              " 48203)"));
  // Two nested documents, linked from the source; the second row's document names the first.
  EXPECT_TRUE(Holds("Kernel", "(select count(*) from doc_references where docsource_id = 48201"
                              " and docpropsource_id = 48106 and doctarget_id in (48220, 48221))"
                              " = 2"));
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from documents_tree where document_id ="
                              " 48222)"));
  EXPECT_EQ(Run("select count(*) from doc_properties where document_id in (48220, 48221)"), "0");

  const std::string first128 = v1500.substr(0, 128);
  EXPECT_EQ(ProtocolSequence({"**Модификация Документа ID=48201 Номер сессии=-1",
                              "**Модификация значения: ID=5 PROP=48201",
                              "**Модификация ссылки: ID=48220 PROP=48106",
                              "**Формирование T_DOCF_VAL: T_DOCF_PROP_VALUES.COUNT=2"
                              " T_DOCF_REF_VALUE_LIST.COUNT=2 T_DOCF_PROP_VAR_LIST.COUNT=0",
                              "**Модификация значения: ID=7 PROP=48201",
                              "**LastФормирование T_DOCF_VAL: T_DOCF_PROP_VALUES.COUNT=1"
                              " T_DOCF_REF_VALUE_LIST.COUNT=0 T_DOCF_PROP_VAR_LIST.COUNT=12",
                              "Обработано", "**Документа ID=48201 записан в сессии "}),
            (std::vector<std::string>{
                "**Модификация Документа ID=48201 Номер сессии=-1",
                "**Модификация значения: ID=5 PROP=48201", "**Модификация значения: ID=5 PROP=48201",
                "**Модификация ссылки: ID=48220 PROP=48106", "**Модификация ссылки: ID=48220 PROP=48106",
                "**Формирование T_DOCF_VAL: T_DOCF_PROP_VALUES.COUNT=2"
                " T_DOCF_REF_VALUE_LIST.COUNT=2 T_DOCF_PROP_VAR_LIST.COUNT=0",
                "**Модификация значения: ID=7 PROP=48201",
                "**LastФормирование T_DOCF_VAL: T_DOCF_PROP_VALUES.COUNT=1"
                " T_DOCF_REF_VALUE_LIST.COUNT=0 T_DOCF_PROP_VAR_LIST.COUNT=12",
                "Обработано", "**Документа ID=48201 записан в сессии "}));
  EXPECT_TRUE(ProtocolHas(first128));
  EXPECT_FALSE(ProtocolHas(v1500.substr(0, 129)));

  kernel_->Call<&IKernel::Rollback>();  // nothing was committed: a rollback undoes it all
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_properties where document_id ="
                              " 48220) and exists (select 1 from documents_tree where"
                              " document_id = 48222)"));
}

TEST_F(ValueSavesTest, RefusalThroughErrMsgAnswersItAndWritesNothing) {
  const Saved s = InsValList(NestedList({{5, 48999, fm::kTitle, 1, {{"v", "", ""}}}}), IdList({}));
  EXPECT_EQ(s.emsg, "ORA-20001: Документ 48999 не найден");
  EXPECT_EQ(s.res, -1);
  EXPECT_TRUE(ProtocolHas("772. SQL ошибка при изменении значений(union) : ORA-20001: Документ"
                          " 48999 не найден"));
  EXPECT_FALSE(ProtocolHas("записан в сессии"));
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from user_log_events where action_name ="
                              " 'Ошибка при сохранении' and document_id = 5)"));
}

TEST_F(ValueSavesTest, EmptyListsMakeNoPackageCall) {
  const Saved s = InsValList(NestedList({}), IdList({}));
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(s.emsg, "");
  EXPECT_FALSE(ProtocolHas("Сохранение документа ..."));
  EXPECT_FALSE(ProtocolHas("Обработано"));
  // Lists not sent at all are empty lists.
  EXPECT_EQ(InsValList(Variant(), Variant::Null()).res, 0);
}

TEST_F(ValueSavesTest, NestedSaveOnANumberedSessionStaysThere) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  const Saved s = InsValList(NestedList({{5, kFirst, fm::kTitle, 1, {{"на сессии", "", ""}}}}),
                             IdList({}), number);
  EXPECT_EQ(s.res, 0);
  const std::string purpose = "DocFormz" + std::to_string(number);
  const std::string written = "exists (select 1 from doc_properties where document_id = 48220"
                              " and doc_prop_value = 'на сессии')";
  EXPECT_TRUE(Holds(purpose, written));
  EXPECT_TRUE(Holds("Kernel", "not " + written));
  Exec(purpose, "rollback");
}

TEST_F(ValueSavesTest, UpdateValueAllSavesOneDocumentUncommitted) {
  int32_t newid = -5, res = -5;
  std::string emsg = "x";
  kernel_->Call<&IKernel::DocFUpdateValueAll>(
      0,
      DocumentList({{0, kFirst, fm::kTitle, 1, {{std::string(1501, 'c'), "", ""}}},
                    {0, kFirst, fm::kAnnex, 2, {{"48204", "0"}}}}),
      newid, -1, 1, emsg, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(emsg, "");
  EXPECT_TRUE(Holds("Kernel", "(select length(coalesce(doc_prop_clob, doc_prop_value)) from"
                              " doc_properties where document_id = 48220 and multi = 0) = 1501"));
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from doc_references where docsource_id = 48220"
                              " and doctarget_id = 48204)"));
  EXPECT_EQ(Run("select count(*) from doc_properties where document_id = 48220"), "0");
  EXPECT_TRUE(ProtocolHas("**Модификация значения: ID=48220 PROP=48105"));
  EXPECT_TRUE(ProtocolHas("**Документа ID=48220 записан в сессии "));
}

TEST_F(ValueSavesTest, UpdateValueAllEmptyAndRefused) {
  int32_t newid = -5, res = -5;
  std::string emsg = "x";
  kernel_->Call<&IKernel::DocFUpdateValueAll>(0, DocumentList({}), newid, -1, 0, emsg, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(emsg, "");
  EXPECT_FALSE(ProtocolHas("Сохранение документа ..."));

  kernel_->Call<&IKernel::DocFUpdateValueAll>(
      0, DocumentList({{0, 48999, fm::kTitle, 1, {{"v", "", ""}}}}), newid, -1, 0, emsg, res);
  EXPECT_EQ(emsg, "ORA-20001: Документ 48999 не найден");
  EXPECT_EQ(res, -1);
  EXPECT_TRUE(ProtocolHas("772. SQL ошибка при изменении значений(union) : ORA-20001"));
  EXPECT_FALSE(ProtocolHas("записан в сессии"));  // no line 9
}

TEST_F(ValueSavesTest, SessionThatCannotBeTakenAnswersMinus100AndWritesNothing) {
  // Taking a session registers the client on it: while that fails, no session can be taken.
  Run("alter function documents.register_user(numeric, numeric, text) rename to register_user_kept");
  Run("create function documents.register_user(user_id$ numeric, register_regime$ numeric, key$ text)"
      " returns void language plpgsql as $$ begin raise exception 'ORA-20099: отказ'; end $$");
  const Saved s = InsValList(NestedList({{5, kFirst, fm::kTitle, 1, {{"чужая", "", ""}}}}),
                             IdList({kDoomed}), 7);
  int32_t newid = -5, res = -5;
  std::string emsg;
  kernel_->Call<&IKernel::DocFUpdateValueAll>(
      0, DocumentList({{0, kFirst, fm::kTitle, 1, {{"чужая", "", ""}}}}), newid, 8, 0, emsg, res);
  Run("drop function documents.register_user(numeric, numeric, text)");
  Run("alter function documents.register_user_kept(numeric, numeric, text) rename to register_user");
  EXPECT_EQ(s.res, -100);
  EXPECT_EQ(res, -100);
  EXPECT_TRUE(ProtocolHas("Не найдена сессия 7"));
  EXPECT_TRUE(ProtocolHas("Не найдена сессия 8"));
  // Nothing on the main session either: no value, and the deletion was not made.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_properties where doc_prop_value ="
                              " 'чужая') and exists (select 1 from documents_tree where"
                              " document_id = 48222)"));
  EXPECT_FALSE(ProtocolHas("Сохранение документа ..."));
}

}  // namespace
}  // namespace talvex::kernel
