// A kind's whole property list saved in one call (DocPInsertProperties) through the document
// forms object, over IIOP against the test server: deletions first, display orders moved out
// of the way, new properties inserted and every property updated, the per-status settings
// through the package; each step committed on its own, with its audit row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/kind_fixture.h"

namespace talvex::docformz {
namespace {

using core::akByte;
using core::akInteger;
using core::akNested;
using core::akString;
using kernel::testing::HasLine;
using remote::IDocFormz;
namespace kinds = testing::kinds;

constexpr int32_t kOld = 53110;     // deleted by the saves
constexpr int32_t kFirst = 53111;
constexpr int32_t kSecond = 53112;
constexpr int32_t kRefEntry = 53410;  // the 'Doc_RefKind' root entry of a new reference

// A row of the saved list: its id (-1 new), system name, name, kind, display order,
// reference entry and per-status settings (status, visibility, mandatory flag, script, rule,
// uniqueness).
struct Row {
  int32_t id;
  std::string descr, name;
  int32_t kind, show_order, ref_entry;
  std::vector<std::vector<core::AnyArrayArg>> settings;
};

Variant Info(const std::vector<Row>& rows) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {akInteger, akInteger, akInteger, akString,  akString,  akInteger, akInteger, akInteger,
       akInteger, akString,  akInteger, akInteger, akString,  akByte,    akByte,    akString,
       akString,  akInteger, akInteger, akNested,  akInteger, akString,  akInteger, akInteger},
      core::NullAware::kOn);
  for (const Row& row : rows) {
    const int32_t r = table.AddRow({row.id, 0, 0, row.descr, row.name, row.kind, 1, 0, 0, "", 0,
                                    0, "", 0, 0, "", "", 0, row.show_order, 0, row.ref_entry,
                                    "", 0, -1});
    core::TAnyArray& settings = table.GetNested(r, 19);
    settings.SetTypes({akInteger, akInteger, akInteger, akString, akInteger, akInteger});
    for (const auto& s : row.settings) settings.AddRow(s);
  }
  return table.SaveToVariant(true);
}

Variant Ids(const std::vector<int32_t>& ids) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({akInteger}, core::NullAware::kOn);
  for (int32_t id : ids) table.AddRow({id});
  return table.SaveToVariant(true);
}

class KindPropertySaveTest : public testing::KindDesignTest {
 protected:
  void SetUp() override {
    KindDesignTest::SetUp();
    Run("delete from doc_kind_properties where dockind_id = 53010");
    Run("delete from doc_prop_events where dockind_id = 53010");
    Run("delete from vocabs where value_id = 53410");
    Run("insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
        " docprop_kind, show_order) values (53110, 53010, 'Старый', 'OLD', 1, 1),"
        " (53111, 53010, 'Первый', 'FIRST', 1, 2), (53112, 53010, 'Второй', 'SECOND', 1, 3)");
    Run("insert into vocabs (vocab_id, value_id, code, parent, name) values"
        " (905, 53410, 53410, 0, 'временный')");
  }

  struct Saved {
    int32_t res = 1;
    std::string errmess = "x";
  };
  Saved Save(const std::vector<Row>& rows, const std::vector<int32_t>& deleted) {
    Saved s;
    docformz_->Call<&IDocFormz::DocPInsertProperties>(kinds::kSaved, Info(rows), Ids(deleted),
                                                      s.errmess, s.res);
    return s;
  }
  // The kind's committed properties in display order, "system name:name:order".
  static std::string Properties() {
    return Run("select coalesce(string_agg(docprop_descr || ':' || docprop_name || ':' ||"
               " show_order, ',' order by show_order), '') from doc_kind_properties"
               " where dockind_id = 53010");
  }
  // The kind's committed per-status settings, "property/status:visible notnull script rule".
  static std::string Settings() {
    return Run("select coalesce(string_agg(docprop_id || '/' || doceventkind_id || ':' ||"
               " docprop_visible || docprop_notnull || coalesce(docprop_runscript, '-') ||"
               " docprop_rule, ',' order by docprop_id, doceventkind_id), '')"
               " from doc_prop_events where dockind_id = 53010");
  }
};

TEST_F(KindPropertySaveTest, SavesTheWholeListStepByStep) {
  const Saved saved = Save(
      {
          {kSecond, "SECOND", "Второй*", 1, 1, 0, {{3853, 1, 0, "", 0, 0}}},
          {-1, "", "Новый", 1, 2, 0, {{3853, 1, 1, "скрипт", 2, 0}}},
          {-1, "GIVEN", "Ссылка", 9, 3, kRefEntry, {}},
          {kFirst, "FIRST", "Первый", 1, 4, 0, {}},
          // Not digits as decimal text: neither inserted nor updated, its settings sent.
          {-7, "ALIEN", "Чужой", 1, 5, 0, {{3854, 0, 0, "", 0, 0}}},
      },
      {kOld});
  EXPECT_EQ(saved.res, 0);
  EXPECT_EQ(saved.errmess, "");

  // The new property without a system name took the one the database gave it; the new
  // reference property took its entry's id, and the entry is named after it.
  const std::string fresh =
      Run("select docprop_id from doc_kind_properties where docprop_name = 'Новый'"
          " and dockind_id = 53010");
  ASSERT_NE(fresh, "");
  EXPECT_EQ(Properties(),
            "SECOND:Второй*:1,PROP" + fresh + ":Новый:2,GIVEN:Ссылка:3,FIRST:Первый:4");
  EXPECT_EQ(Run("select name from vocabs where value_id = 53410"), "53410");
  EXPECT_EQ(Run("select docprop_kind from doc_kind_properties where docprop_id = 53410"), "9");
  EXPECT_EQ(Settings(), "-7/3854:00-0," + fresh + "/3853:11скрипт2,53112/3853:10-0");

  docformz_->Call<&IDocFormz::Commit>();  // the last audit row waits on the main session
  EXPECT_EQ(Audit(), (std::vector<std::string>{
                         "Properties. Удаление реквизита 53110@53010",
                         "Properties. Изменение реквизита 53112@53010",
                         "Properties. Изменение реквизита " + fresh + "@53010",
                         "Properties. Изменение реквизита 53410@53010",
                         "Properties. Изменение реквизита 53111@53010",
                         "Properties. Добавление реквизита ...@53010",
                     }));
  const std::vector<std::string> protocol = Protocol();
  for (const char* line : {
           "0-1 Выполнено: Идет удаление реквизита 53110",
           "0-1 Start Идет перестроение порядка реквизитов для типа  53010",
           "0-1 Start Идет добавление реквизита  для типа 53010",
           "0-1 Выполнено: Идет модификация ссылочного реквизита 53410",
           "0-1 Start Идет модификация реквизита 53111",
           "0-1 Выполнено: Идет модификация событий документа",  // read without its trailing blank
       }) {
    EXPECT_TRUE(HasLine(protocol, '?', line)) << line;
  }
}

TEST_F(KindPropertySaveTest, AnEmptyListOnlyDeletes) {
  Saved s;
  docformz_->Call<&IDocFormz::DocPInsertProperties>(kinds::kSaved, Info({}), Ids({kOld, kFirst}),
                                                    s.errmess, s.res);
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(s.errmess, "");
  EXPECT_EQ(Properties(), "SECOND:Второй:3");  // its order untouched
  EXPECT_FALSE(ProtocolHas("Идет перестроение порядка реквизитов"));
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Audit(), (std::vector<std::string>{"Properties. Удаление реквизита 53110@53010",
                                               "Properties. Удаление реквизита 53111@53010"}));
}

TEST_F(KindPropertySaveTest, AFailingStepEndsTheSaveAndWhatWasCommittedStays) {
  const Saved saved = Save(
      {
          {kSecond, "SECOND", "Второй*", 1, 1, 0, {{3853, 1, 0, "", 0, 0}}},
          {kFirst, "FIRST", "СБОЙ", 1, 2, 0, {}},
          {-1, "", "Новый", 1, 3, 0, {{3853, 1, 1, "", 0, 0}}},
      },
      {kOld});
  EXPECT_EQ(saved.res, -201);
  EXPECT_NE(saved.errmess.find("ORA-20001: сбой записи"), std::string::npos) << saved.errmess;
  // The deletion and the first update were committed; the push's orders with them.
  EXPECT_EQ(Properties(), "SECOND:Второй*:1,FIRST:Первый:5");
  EXPECT_EQ(Settings(), "");
  EXPECT_TRUE(ProtocolHas("755. SQL ошибка при изменении реквизита документа : 53111 "));
  EXPECT_FALSE(ProtocolHas("809."));
}

TEST_F(KindPropertySaveTest, AnUnreadableListAnswersItsFailure) {
  Saved s;
  docformz_->Call<&IDocFormz::DocPInsertProperties>(kinds::kSaved, Variant(7), Ids({kOld}),
                                                    s.errmess, s.res);
  EXPECT_EQ(s.res, -201);
  EXPECT_EQ(s.errmess.substr(0, 1), " ");
  EXPECT_TRUE(ProtocolHas("809. SQL ошибка при изменении реквизитов документа : "));
  EXPECT_EQ(Properties(), "OLD:Старый:1,FIRST:Первый:2,SECOND:Второй:3");  // nothing deleted
}

}  // namespace
}  // namespace talvex::docformz
