// The navigator and the property lists of formalized documents, over IIOP against the test
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
using Rows = std::vector<std::string>;
namespace fx = testing::fixture;

constexpr char kNavigatorFailure[] =
    "778. SQL ошибка при построении навигатора формализованного документа : ORA-01403";
constexpr char kNavigatorNoData[] =
    "778. SQL ошибка при построении навигатора формализованного документа"
    "(нет данных об идентификаторе типа документа)";

class NavigatorTest : public testing::DocumentsTest {
 protected:
  // The navigator list of a document (document_id > 0) or of a kind, on "Kernel".
  Rows NavList(int32_t document_id, int32_t dockind_id, int32_t expected_res = 0) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFGetNavList>(document_id, dockind_id, list, -1, res);
    EXPECT_EQ(res, expected_res);
    return TableRows(list);
  }
};

// Columns: key | parent key | type | caption | kind | allowed kinds | parent id | permission |
// second text | item number | object | property kind.
TEST_F(NavigatorTest, KindTreeListsPropertiesAndTheAllowedKindsOneLevelDown) {
  EXPECT_EQ(NavList(0, fx::kContract),
            (Rows{"31001|0|0|Договор|31001|[]|0|7|CONTRACT|1||0",
                  "-31101|31001|1|Номер|-1|[]|-1|11|NUMBER|1|OBJ|1",
                  // C has every bit of 254 and is left out.
                  "-31102|31001|1|Приложения|-1|[31002|Акт;31003|Счёт]|-1|1|ANNEX|1||0",
                  "31002|-31102|0|Акт|31002|[]|31001|1|ACT|2||0",
                  "31003|-31102|0|Счёт|31003|[]|31001|1|BILL|3||0"}));
}

TEST_F(NavigatorTest, KindTreeKeepsTheItemsBeforeAReferenceWithoutEntry) {
  EXPECT_EQ(NavList(0, fx::kMixed),
            (Rows{"31006|0|0|Смешанный|31006|[]|0|1|MIXED|1||0",
                  "-31110|31006|1|[без названия]|-1|[]|-1|1|NONAME|1||1",
                  "-31111|31006|2|Основание|-1|[31002|BASE]|-1|1|BASE|1||0",
                  "-31112|31006|2|Пусто|-1|[]|-1|1|EMPTY|1||0",
                  "-31113|31006|2|Текст|-1|[]|-1|1|TEXT|1||0",
                  "-31114|31006|1|Связи|-1|[31002|Акт;31004|\x04Скрытый;31007|Закрытый]|-1|1|"
                  "LINKS|1||0",
                  // kRefUnlisted failed: no item, and the ones above still lead down.
                  "31002|-31111|0|Акт|31002|[]|31006|1|ACT|2||0",
                  "31002|-31114|0|Акт|31002|[]|31006|1|ACT|3||0",
                  "31004|-31114|0|\x04Скрытый|31004|[]|31006|1|HIDDEN|4||0",
                  "31007|-31114|0|Закрытый|31007|[]|31006|0|CLOSED|5||0"}));
  EXPECT_TRUE(ProtocolHas(kNavigatorFailure));
}

TEST_F(NavigatorTest, DocumentTreeShowsReadableLiveTargetsNewestFirst) {
  // Of the four targets the deleted one and the one of an unreadable kind are left out; B's
  // mandatory back reference to another kind keeps it from being linked (flag 0).
  EXPECT_EQ(NavList(fx::kDoc, 0),
            (Rows{"31201|0|0|Договор 1|31001|[]|0|7||0||0",
                  "-31102|31201|1|Приложения|-1|[31002|Акт|1|1;31003|Счёт|1|0]|-1|1||0||0",
                  "31203|-31102|0|[без названия]|31002|[]|31201|1||0||0",
                  "31202|-31102|0|Акт 1|31002|[]|31201|1||0||0"}));
}

TEST_F(NavigatorTest, UnknownKindOrDocumentGivesAnEmptyListAndTheNoDataLine) {
  for (const auto& [document_id, dockind_id] : {std::pair{0, 99999}, std::pair{99999, 0}}) {
    EXPECT_EQ(NavList(document_id, dockind_id), Rows{}) << document_id;
  }
  EXPECT_TRUE(ProtocolHas(kNavigatorNoData));
}

TEST_F(NavigatorTest, NumberedSessionSeesItsOwnPendingWorkAndKernelIsCurrentAfter) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  ASSERT_EQ(Exec("DocFormz1", "update documents_tree set doc_descr = 'Черновик'"
                              " where document_id = 31201"), 0);
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetNavList>(fx::kDoc, 0, list, 1, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list).at(0), "31201|0|0|Черновик|31001|[]|0|7||0||0");
  EXPECT_EQ(NavList(fx::kDoc, 0).at(0), "31201|0|0|Договор 1|31001|[]|0|7||0||0");
}

TEST_F(NavigatorTest, OnlyAMandatorySingleBackReferenceToAnotherKindRefusesALink) {
  struct Case {
    const char *notnull, *multi, *object;
    int32_t parent;
    bool refused;
  };
  for (const Case& c : {Case{"1", "0", "31008", fx::kContract, true},
                        Case{"1", "null", "31008", fx::kContract, true},
                        Case{"1", "0", " 31008 ", fx::kSimple, false},  // the named kind
                        Case{"0", "0", "31008", fx::kContract, false},
                        Case{"1", "1", "31008", fx::kContract, false}}) {
    // A property of a kind of its own on the client's session, rolled back below.
    ASSERT_EQ(Exec("Kernel", "delete from doc_kind_properties where docprop_id = 31190"), 0);
    ASSERT_EQ(Exec("Kernel", std::string("insert into doc_kind_properties (docprop_id, dockind_id,"
                                         " docprop_kind, docprop_object, docprop_notnull,"
                                         " docprop_multi) values (31190, 31099, 12, '") +
                                 c.object + "', " + c.notnull + ", " + c.multi + ")"),
              0);
    EXPECT_EQ(Exec("Kernel", "select 1 / (case when is_docf_ref_avail(" +
                                 std::to_string(c.parent) + ", 31099) = " +
                                 (c.refused ? "true" : "false") + " then 1 else 0 end)"),
              0)
        << c.notnull << " " << c.multi << " '" << c.object << "' " << c.parent;
  }
  kernel_->Call<&IKernel::Rollback>();
}

class PropertyListTest : public testing::DocumentsTest {
 protected:
  Rows PropertiesList(int32_t type_id, int32_t document_id, int32_t expected_res = 0) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFGetPropertiesList>(type_id, document_id, list, -1, res);
    EXPECT_EQ(res, expected_res);
    return list.IsEmpty() ? Rows{} : TableRows(list);
  }
};

// Columns: id | unit | format | system name | name | kind | visible | not null | unique |
// object | repeat | multi | SQL | show order | display order | display comment | permission |
// file path | script | allowed kinds | dependency level | rule.
TEST_F(PropertyListTest, ListsTheReadablePropertiesAsSeenInTheDocumentsStatus) {
  const Rows contract{
      "31101|шт|2|NUMBER|Номер|1|1|1|1|OBJ|3|4|select 1|1|7|№\x04 от|11|f.txt|run()|[]|0|5",
      "31102||0|ANNEX|Приложения|9|0|0|0||0|1||2|-1|\x04|1|||"
      "[31002|Акт|1|1|f_a;31003|Счёт|1|0|f_b]|0|0"};
  EXPECT_EQ(PropertiesList(fx::kContract, fx::kDoc), contract);
  // Without a status the document is seen as created.
  EXPECT_EQ(PropertiesList(fx::kContract, fx::kStatuslessDoc), contract);
  // kUnread has no read bit; dependency chains count their rows, once round a loop.
  EXPECT_EQ(PropertiesList(fx::kSimple, fx::kBareDoc),
            (Rows{"31121||0|READ|Чтение|1|0|0|0||0|0||1|-1|\x04|1|||[]|2|0",
                  "31123||0|TOACT|К акту|12|0|0|0|31002|0|0||3|-1|\x04|1|||[31002||1|0|]|3|0"}));
}

TEST_F(PropertyListTest, ReferenceWithoutEntryFailsTheList) {
  EXPECT_EQ(PropertiesList(fx::kMixed, fx::kBareDoc, -201), Rows{});
  EXPECT_TRUE(ProtocolHas("774. SQL ошибка при чтении реквизитов документов : ORA-01403"));
}

TEST_F(PropertyListTest, ResourceListHasTheResourcePackagesColumnsAndAllowedKinds) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetPropertiesListRes>(fx::kContract, 0, "RS_NAV", list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list),
            (Rows{"31101||0|NUMBER|Номер|1|1|0|0|OBJ|0|0||1|-1||11||run()|0|Навигатор|31001|[]|"
                  "RS_NAV",
                  "31102||0|ANNEX|Приложения|9|1|0|0||0|0||2|-1||1|||0|Навигатор|31001|"
                  "[31002|Акт|1|1|f_a;31003|Счёт|1|0|f_b]|RS_NAV"}));
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  EXPECT_EQ(table.TypesCount(), 24);

  kernel_->Call<&IKernel::DocFGetPropertiesListRes>(fx::kContract, 0, "", list, res);
  EXPECT_EQ(res, -202);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(PropertyListTest, RefDocKindsListsTheReadableShownKindsOfAProperty) {
  struct Case {
    int32_t docprop_id, res;
    Rows rows;
  };
  for (const Case& c : {
           // The hidden kind's name starts with CHR(4); D may not be read.
           Case{fx::kRefListed, 0, {"31002|Акт|a2"}},
           Case{fx::kP2, 0, {"31002|Акт|f_a", "31003|Счёт|f_b", "31005|Полный|"}},
           Case{fx::kBackNumber, 0, {"31002|Акт|"}},
           Case{fx::kRefUnlisted, -202, {}},
           Case{fx::kBackText, -202, {}},
           Case{fx::kP1, -202, {}},
       }) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFGetRefDocKinds>(c.docprop_id, list, res);
    EXPECT_EQ(res, c.res) << c.docprop_id;
    EXPECT_EQ(list.IsEmpty() ? Rows{} : TableRows(list), c.rows) << c.docprop_id;
  }
}

}  // namespace
}  // namespace talvex::kernel
