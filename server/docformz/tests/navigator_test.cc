// The document forms object's navigator, property lists, the kinds of a reference and the
// documents of a kind, over IIOP on the kernel suites' document rows
// (server/kernel/tests/document_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/tests/document_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
using Rows = std::vector<std::string>;
namespace fx = kernel::testing::fixture;

constexpr char kNavigatorFailure[] =
    "778. SQL ошибка при построении навигатора формализованного документа : ORA-01403";
constexpr char kNavigatorNoData[] =
    "778. SQL ошибка при построении навигатора формализованного документа"
    "(нет данных об идентификаторе типа документа)";

class NavigatorTest : public testing::DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    kernel::testing::InstallDocumentFixture();
  }
  // What a test wrote on the client's sessions goes with them.
  void TearDown() override {
    docformz_->Call<&IDocFormz::Rollback>();
    DocFormzTest::TearDown();
  }

  Rows NavList(int32_t document_id, int32_t dockind_id, int32_t session = -1) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetNavList>(document_id, dockind_id, list, session, res);
    EXPECT_EQ(res, 0);
    return TableRows(list);
  }
  static Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

// Columns: id | parent | type | caption | kind | targets | context | permission | system name |
// kind number.
TEST_F(NavigatorTest, KindTreeListsPropertiesThenTheAllowedKindsWithoutTheirProperties) {
  EXPECT_EQ(NavList(0, fx::kContract),
            (Rows{"31001|0|0|Договор|31001|[]|0|7|CONTRACT|1",
                  "-31101|31001|1|Номер|-1|[]|-1|11|NUMBER|1",
                  // C has every bit of 254 and is left out.
                  "-31102|31001|1|Приложения|-1|[31002|Акт;31003|Счёт]|-1|1|ANNEX|1",
                  "31002|-31102|0|Акт|31002|[]|31001|1|ACT|2",
                  "31003|-31102|0|Счёт|31003|[]|31001|1|BILL|3"}));
}

TEST_F(NavigatorTest, AReferenceWithoutEntryEndsThePropertyLoopAndKeepsTheRowsBefore) {
  EXPECT_EQ(NavList(0, fx::kMixed),
            (Rows{"31006|0|0|Смешанный|31006|[]|0|1|MIXED|1",
                  "-31110|31006|1|[без названия]|-1|[]|-1|1|NONAME|1",
                  "-31111|31006|2|Основание|-1|[31002|BASE]|-1|1|BASE|1",
                  "-31112|31006|2|Пусто|-1|[]|-1|1|EMPTY|1",
                  "-31113|31006|2|Текст|-1|[]|-1|1|TEXT|1",
                  "-31114|31006|1|Связи|-1|[31002|Акт;31004|\x04Скрытый;31007|Закрытый]|-1|1|"
                  "LINKS|1",
                  "31002|-31111|0|Акт|31002|[]|31006|1|ACT|2",
                  "31002|-31114|0|Акт|31002|[]|31006|1|ACT|3",
                  "31004|-31114|0|\x04Скрытый|31004|[]|31006|1|HIDDEN|4",
                  "31007|-31114|0|Закрытый|31007|[]|31006|0|CLOSED|5"}));
  EXPECT_TRUE(ProtocolHas(kNavigatorFailure));
}

TEST_F(NavigatorTest, DocumentTreeShowsReadableLiveTargetsAndADocumentReferringToItselfTwice) {
  // Of the four targets the deleted one and the one of an unreadable kind are left out; B's
  // mandatory back reference keeps it from being linked (flag 0).
  const Rows tree{"31201|0|0|Договор 1|31001|[]|0|7||0",
                  "-31102|31201|1|Приложения|-1|[31002|Акт|1|1;31003|Счёт|1|0]|-1|1||0",
                  "31203|-31102|0|[без названия]|31002|[]|31201|1||0",
                  "31202|-31102|0|Акт 1|31002|[]|31201|1||0"};
  EXPECT_EQ(NavList(fx::kDoc, 0), tree);

  ASSERT_EQ(Exec("Kernel", "insert into doc_references (docsource_id, docpropsource_id,"
                           " doctarget_id) values (31201, 31102, 31201)"),
            0);
  Rows self = tree;
  self.insert(self.begin() + 2, "31201|-31102|0|Договор 1|31001|[]|31201|7||0");
  EXPECT_EQ(NavList(fx::kDoc, 0), self);
}

TEST_F(NavigatorTest, UnknownKindOrDocumentGivesAnEmptyListAndTheNoDataLine) {
  for (const auto& [document_id, dockind_id] : {std::pair{0, 99999}, std::pair{99999, 0}}) {
    EXPECT_EQ(NavList(document_id, dockind_id), Rows{}) << document_id;
  }
  EXPECT_TRUE(ProtocolHas(kNavigatorNoData));
}

TEST_F(NavigatorTest, ANumberedSessionSeesItsPendingWorkAndTheMainOneIsCurrentAfter) {
  int32_t number = -5;
  docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  ASSERT_EQ(Exec("DocFormz1", "update documents_tree set doc_descr = 'Черновик'"
                              " where document_id = 31201"),
            0);
  EXPECT_EQ(NavList(fx::kDoc, 0, 1).at(0), "31201|0|0|Черновик|31001|[]|0|7||0");
  EXPECT_EQ(NavList(fx::kDoc, 0, -1).at(0), "31201|0|0|Договор 1|31001|[]|0|7||0");
  // A number not held reads as the main session.
  EXPECT_EQ(NavList(fx::kDoc, 0, 7).at(0), "31201|0|0|Договор 1|31001|[]|0|7||0");
}

// Columns: id | unit | format | system name | name | kind | visible | not null | unique |
// object | repeat | multi | SQL | show order | display order | display comment | permission |
// file path | script | targets | dependency level.
TEST_F(NavigatorTest, PropertyListShowsTheReadablePropertiesAsTheDocumentsStatusSeesThem) {
  const auto list = [&](int32_t type_id, int32_t document_id, int32_t expected) {
    Variant out;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetPropertiesList>(type_id, document_id, out, res);
    EXPECT_EQ(res, expected) << type_id << " " << document_id;
    return out.IsEmpty() ? Rows{} : TableRows(out);
  };
  const Rows contract{
      "31101|шт|2|NUMBER|Номер|1|1|1|1|OBJ|3|4|select 1|1|7|№\x04 от|11|f.txt|run()|[]|0",
      "31102||0|ANNEX|Приложения|9|0|0|0||0|1||2|-1|\x04|1|||"
      "[31002|Акт|1|1|f_a;31003|Счёт|1|0|f_b]|0"};
  EXPECT_EQ(list(fx::kContract, fx::kDoc, 0), contract);
  // Without a status the document is seen as created.
  EXPECT_EQ(list(fx::kContract, fx::kStatuslessDoc, 0), contract);
  EXPECT_EQ(list(fx::kSimple, fx::kBareDoc, 0),
            (Rows{"31121||0|READ|Чтение|1|0|0|0||0|0||1|-1|\x04|1|||[]|2",
                  "31123||0|TOACT|К акту|12|0|0|0|31002|0|0||3|-1|\x04|1|||[31002||1|0|]|3"}));
  // A reference without its 'Doc_RefKind' entry fails the whole list.
  EXPECT_EQ(list(fx::kMixed, fx::kBareDoc, -201), Rows{});
  EXPECT_TRUE(ProtocolHas("774. SQL ошибка при чтении реквизитов документов : ORA-01403"));
}

TEST_F(NavigatorTest, ResourceListHasTheCursorsFieldsWithoutTheResourceIdAndTheirTargets) {
  Variant list;
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFGetPropertiesListRes>(fx::kContract, 0, "RS_NAV", list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list),
            (Rows{"31101||0|NUMBER|Номер|1|1|0|0|OBJ|0|0||1|-1||11||run()|0|Навигатор|31001|[]",
                  "31102||0|ANNEX|Приложения|9|1|0|0||0|0||2|-1||1|||0|Навигатор|31001|"
                  "[31002|Акт|1|1|f_a;31003|Счёт|1|0|f_b]"}));
  EXPECT_EQ(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn).TypesCount(),
            23);

  docformz_->Call<&IDocFormz::DocFGetPropertiesListRes>(fx::kContract, 0, "", list, res);
  EXPECT_EQ(res, -202);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(NavigatorTest, RefDocKindsListsTheReadableShownKindsOfAProperty) {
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
           Case{fx::kP1, -202, {}},  // neither kind of reference
       }) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetRefDocKinds>(c.docprop_id, list, res);
    EXPECT_EQ(res, c.res) << c.docprop_id;
    EXPECT_EQ(list.IsEmpty() ? Rows{} : TableRows(list), c.rows) << c.docprop_id;
  }
}

TEST_F(NavigatorTest, DocumentsOfAKindAreTheLivingOnesWithTheirStatus) {
  const auto documents = [&](int32_t dockind_id, int32_t expected) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFBrGetDocumentsList>(dockind_id, list, res);
    EXPECT_EQ(res, expected) << dockind_id;
    return list.IsEmpty() ? Rows{} : Sorted(TableRows(list));
  };
  // The deleted act is left out; a document without events has status 0.
  EXPECT_EQ(documents(fx::kAct, 0), (Rows{"31202|Акт 1|3853", "31203||3854"}));
  EXPECT_EQ(documents(fx::kSimple, 0), (Rows{"31206|Без событий|0"}));
  EXPECT_EQ(documents(fx::kFull, -202), Rows{});
  // The kind's only document deleted on the client's session: none lives.
  ASSERT_EQ(Exec("Kernel", "insert into doc_events (document_id, doceventkind_id, dockind_id,"
                           " history) values (31205, 3855, 31007, 0)"),
            0);
  EXPECT_EQ(documents(fx::kClosed, -202), Rows{});
}

}  // namespace
}  // namespace talvex::docformz
