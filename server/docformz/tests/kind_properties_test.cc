// The properties of a document kind through the document forms object, over IIOP against the
// test server: the list with its per-status settings, one property at a time, the exchange of
// display orders, the per-status settings whole and row by row, statuses with their
// protection, and the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/kind_fixture.h"

namespace talvex::docformz {
namespace {

using core::akByte;
using core::akInteger;
using core::akString;
using kernel::testing::HasLine;
using kernel::testing::TableRows;
using remote::IDocFormz;
namespace kinds = testing::kinds;
namespace props = testing::props;
namespace units = testing::units;

// SetUp deletes every property of this kind before each test, so the display orders the insert
// tests expect start again at 1.
constexpr int32_t kSingle = 53020;    // a kind the single-property tests fill and empty
constexpr int32_t kSettings = 53050;  // a kind whose settings rows the row-by-row tests write

// The insert's input: the edited columns, one ignored, the id to insert.
const std::vector<uint8_t> kInsertKinds = {
    akInteger, akInteger, akString, akString, akInteger, akInteger, akInteger, akInteger,
    akString,  akInteger, akInteger, akString, akByte,   akByte,    akString,  akString,
    akInteger, akInteger};
// The update's input: the edited columns, one ignored, order, default, tree kind, validity.
const std::vector<uint8_t> kUpdateKinds = {
    akInteger, akInteger, akString, akString, akInteger, akInteger, akInteger, akInteger,
    akString,  akInteger, akInteger, akString, akByte,   akByte,    akString,  akString,
    akInteger, akInteger, akString,  akInteger, akInteger};

// Insert and Update always work on kSingle. Column and Orders read back the committed rows through
// Run, so what they return is what the server left in the database.
class KindPropertiesTest : public testing::KindDesignTest {
 protected:
  void SetUp() override {
    KindDesignTest::SetUp();
    // This runs after the base SetUp, so every test sees kSingle with no properties. The first
    // Insert of a test therefore gets show order 1, and the second gets 2.
    Run("delete from doc_kind_properties where dockind_id = " + std::to_string(kSingle));
  }

  // res starts at 1, not 0, so a call that never writes its status back cannot pass as a success.
  // The other fields are filled only by the call.
  struct Inserted {
    int32_t res = 1, prop_id = 0, show_order = 0;
    std::string name, errmess;
  };
  // Builds one 18-column row shaped by kInsertKinds: the unit first, descr and name third and
  // fourth, the SQL text "select 2" twelfth, and the id to insert last. An id of 0 leaves the
  // choice of id to the database.
  Inserted Insert(int32_t mu, const std::string& descr, const std::string& name, int32_t id) {
    Inserted r;
    const Variant input = Table(
        kInsertKinds,
        {{mu, 4, descr, name, 1, 1, 0, 0, "obj", 0, 0, "select 2", 1, 2, "f", "s", 0, id}},
        false);
    // The outputs arrive in this order: the id, the display order and the system name the property
    // ended with, then the error text and the status.
    docformz_->Call<&IDocFormz::DocPInsertProperty>(kSingle, input, r.prop_id, r.show_order,
                                                    r.name, r.errmess, r.res);
    return r;
  }
  // Builds one 21-column row shaped by kUpdateKinds. Only the unit, the name and the validity
  // change between calls; the fixed values are the ones the update test reads back, e.g. order 9,
  // default "def", tree kind 1 and script "sc".
  int32_t Update(int32_t prop_id, int32_t mu, const std::string& name, int32_t valid,
                 std::string* errmess = nullptr) {
    const Variant input = Table(kUpdateKinds,
                                {{mu, 5, "UPD", name, 2, 0, 1, 1, "o", 1, 2, "q", 3, 4, "p",
                                  "sc", 0, 9, "def", 1, valid}},
                                false);
    std::string message;
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocPUpdateProperty>(prop_id, kSingle, input, message, res);
    // The message is copied out only when the caller asks for it. The other update calls pass no
    // pointer and check the status alone.
    if (errmess != nullptr) *errmess = message;
    return res;
  }
  // Returns the column as text, with the word NULL for an SQL NULL. The delete test expects an
  // empty answer once the row is gone.
  static std::string Column(int32_t prop_id, const std::string& column) {
    return Run("select coalesce(" + column + "::text, 'NULL') from doc_kind_properties"
               " where docprop_id = " + std::to_string(prop_id));
  }
  // Pairs are joined in id order. For example, two properties swapped by the exchange test read
  // "53904=2,53905=1".
  static std::string Orders(int32_t kind) {
    return Run("select string_agg(docprop_id || '=' || show_order, ',' order by docprop_id)"
               " from doc_kind_properties where dockind_id = " + std::to_string(kind));
  }
};

// Each row becomes pipe-joined text. Its nested per-status settings sit in brackets, as
// "status|visible|mandatory|script", with rows separated by semicolons.
TEST_F(KindPropertiesTest, ListHoldsThePropertiesWithTheirSettingsInEveryStatus) {
  Variant list;
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocPGetPropertiesList>(kinds::kContract, list, res);
  ASSERT_EQ(res, 0);
  // The list is reopened as a NullAware table only to count its column types; the row text comes
  // from TableRows.
  const core::TAnyArray table =
      core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  EXPECT_EQ(table.TypesCount(), 24);
  // kHidden has no settings row of 3853 with repeat 0; NULL tree kind and validity read 0 and
  // -1.
  EXPECT_EQ(TableRows(list),
            (std::vector<std::string>{
                "53101|53701|3|WEIGHT|Вес|10|1|1|0||0|1|select 1|1|2|3|a/b|calc()|4|5|"
                "[3853|1|1|скрипт;3854|1|0|]|кг|2|7",
                "53102|0|0|NOTE|Заметка|1|1|0|0||0|0||2|0|0|||0||[3853|0|0|;3855|1|0|пусто]||0|-1",
            }));
}

TEST_F(KindPropertiesTest, InsertTakesTheIdTheNameAndTheOrderTheDatabaseGives) {
  // With unit 0, an empty system name and id 0, all three are left to the server. It stores no
  // unit, names the property "PROP" plus its new id, and takes the id from the database.
  const Inserted first = Insert(0, "", "Первый", 0);
  ASSERT_EQ(first.res, 0) << first.errmess;
  EXPECT_GT(first.prop_id, 0);
  // The order is 1 because SetUp left the kind empty; the next insert gets 2.
  EXPECT_EQ(first.show_order, 1);
  EXPECT_EQ(first.name, "PROP" + std::to_string(first.prop_id));
  EXPECT_EQ(Column(first.prop_id, "doc_mu_kind"), "NULL");  // unit 0 is none
  EXPECT_EQ(Column(first.prop_id, "docprop_sql"), "select 2");  // committed

  // An explicit id stays; a unit above 0 and a system name given stay as sent.
  const Inserted second = Insert(units::kKilogram, "GIVEN", "Второй", 53901);
  ASSERT_EQ(second.res, 0) << second.errmess;
  EXPECT_EQ(second.prop_id, 53901);
  EXPECT_EQ(second.show_order, 2);
  EXPECT_EQ(second.name, "GIVEN");
  EXPECT_EQ(Column(53901, "doc_mu_kind"), "53701");
  // The protocol shows a start line and a completion line, each naming the property and the kind.
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Start Идет добавление реквизита Второй для типа 53020"));
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Идет добавление реквизита Второй для типа 53020"));

  // The database's ids never meet ids inserted explicitly.
  Run("insert into doc_kind_properties (docprop_id, dockind_id) values (" +
      std::to_string(first.prop_id + 1) + ", " + std::to_string(kSingle) + ")");
  const Inserted third = Insert(0, "", "Третий", 0);
  ASSERT_EQ(third.res, 0) << third.errmess;
  EXPECT_GT(third.prop_id, first.prop_id + 1);

  // A failed insert is rolled back and answers the error text.
  const Inserted failed = Insert(0, "", "СБОЙ", 0);
  EXPECT_EQ(failed.res, -201);
  EXPECT_NE(failed.errmess.find("ORA-20001: сбой записи"), std::string::npos);
  EXPECT_TRUE(kernel::testing::HasMessage(Protocol(), '?', "0-1 Выполнено: 754. SQL ошибка при добавлении реквизита"
                                       " документа : ORA-20001: сбой записи"));
}

// A unit above 0 is stored as sent, while 0 or a negative unit is stored as NULL. A validity of 0
// or more is stored, while -1 is stored as NULL.
TEST_F(KindPropertiesTest, UpdateWritesEveryColumnAndValidityOnlyFromZeroOn) {
  const Inserted p = Insert(units::kKilogram, "X", "Икс", 53902);
  ASSERT_EQ(p.res, 0) << p.errmess;
  struct Case {
    int32_t mu, valid;
    const char* stored_mu;
    const char* stored_valid;
  };
  // Tracing the cases: (kGram, 3) stores 53702 and 3; (0, -1) stores NULL and NULL; (-5, 0) stores
  // NULL and 0.
  for (const Case& c : {Case{units::kGram, 3, "53702", "3"}, Case{0, -1, "NULL", "NULL"},
                        Case{-5, 0, "NULL", "0"}}) {
    SCOPED_TRACE(c.valid);
    EXPECT_EQ(Update(53902, c.mu, "Игрек", c.valid), 0);
    EXPECT_EQ(Column(53902, "doc_mu_kind"), c.stored_mu);
    EXPECT_EQ(Column(53902, "docprop_valid"), c.stored_valid);
  }
  // The concatenation checks several columns in one read: descr UPD, name Игрек, order 9, default
  // def, tree kind 1, rule 3 and script sc.
  EXPECT_EQ(Column(53902, "docprop_descr || docprop_name || show_order || default_value ||"
                          " docprop_tree_kind || docprop_rule_child || docprop_script"),
            "UPDИгрек9def13sc");
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Start Идет модификация реквизита 53902"));

  std::string errmess;
  // The failed update answers -201 and leaves the name written by the last good update. The
  // protocol's 755 message carries the property id before the error.
  EXPECT_EQ(Update(53902, 0, "СБОЙ", 1, &errmess), -201);
  EXPECT_NE(errmess.find("ORA-20001"), std::string::npos);
  EXPECT_EQ(Column(53902, "docprop_name"), "Игрек");
  EXPECT_TRUE(kernel::testing::HasMessage(Protocol(), '?', "0-1 Выполнено: 755. SQL ошибка при изменении реквизита"
                                       " документа : 53902 ORA-20001: сбой записи"));
}

TEST_F(KindPropertiesTest, DeleteOfAMissingPropertySucceeds) {
  ASSERT_EQ(Insert(0, "D", "Удаляемый", 53903).res, 0);
  // Deletes the property, deletes it again now that it is gone, and deletes an id that never
  // existed. Each call must answer 0 and clear the message preset to "x".
  for (int32_t id : {53903, 53903, 53999}) {
    std::string emsg = "x";
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocPDeleteProperty>(id, kSingle, emsg, res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(emsg, "");
  }
  // No row is left, so Column answers an empty string.
  EXPECT_EQ(Column(53903, "docprop_id"), "");
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Идет удаление реквизита 53999"));
}

// The kind's view follows its properties, made by the server after each change is committed
// (on a guard session): a change that leaves its columns leaves the view as it is.
TEST_F(KindPropertiesTest, TheKindsViewFollowsItsProperties) {
  // Reads the view's column names in their ordinal order.
  const auto columns = [] {
    return Run("select string_agg(column_name, ',' order by ordinal_position) from information_schema.columns"
               " where table_name = 'v_docf_" + std::to_string(kSingle) + "'");
  };
  // The view's oid changes only if the view is dropped and created again. Comparing oids shows
  // whether the update rebuilt it.
  const auto view = [] { return Run("select 'v_docf_" + std::to_string(kSingle) + "'::regclass::oid"); };
  ASSERT_EQ(Insert(0, "V", "Видимый", 53906).res, 0);
  // Each property adds a column named p_ followed by its id, after document_id.
  EXPECT_EQ(columns(), "document_id,p_53906");
  const std::string made = view();
  EXPECT_EQ(Update(53906, 0, "Видимый2", 1), 0);
  EXPECT_EQ(view(), made);  // not made again
  std::string emsg;
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocPDeleteProperty>(53906, kSingle, emsg, res);
  EXPECT_EQ(res, 0) << emsg;
  EXPECT_EQ(columns(), "document_id");
}

// The two inserts leave 53904 at order 1 and 53905 at order 2. The first exchange swaps them, and
// the later cases must leave them swapped.
TEST_F(KindPropertiesTest, ExchangeSwapsTwoDisplayOrders) {
  for (int32_t id : {53904, 53905}) ASSERT_EQ(Insert(0, "", "П", id).res, 0);
  struct Case {
    int32_t first, second, res;
    const char* orders;
  };
  for (const Case& c : {Case{53904, 53905, 0, "53904=2,53905=1"},
                        Case{53905, 53905, 0, "53904=2,53905=1"},  // one id twice: unchanged
                        Case{53904, 53999, -201, "53904=2,53905=1"}}) {
    SCOPED_TRACE(c.second);
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocPExchangeKinds>(c.first, c.second, res);
    EXPECT_EQ(res, c.res);
    EXPECT_EQ(Orders(kSingle), c.orders);
  }
  EXPECT_TRUE(kernel::testing::HasMessageEnding(Protocol(), '?', "no data found"));
}

TEST_F(KindPropertiesTest, SettingsThroughThePackageCommitWhateverItAnswers) {
  // Builds one 9-column settings row for property 53151 of kSettings; only the status and the
  // script vary.
  const auto settings = [&](int32_t status, const std::string& script) {
    return std::vector<core::AnyArrayArg>{53151, status, kSettings, 1, 0, 0, script, 2, 0};
  };
  const std::vector<uint8_t> kinds = {akInteger, akInteger, akInteger, akInteger, akInteger,
                                      akInteger, akString,  akInteger, akInteger};
  // Clears the kind's settings rows so the read-back string holds only what this call wrote.
  Run("delete from doc_prop_events where dockind_id = " + std::to_string(kSettings));
  int32_t res = 1;
  std::string emsg = "x";
  docformz_->Call<&IDocFormz::DocPInsertPropEvents>(
      Table(kinds, {settings(3853, "скрипт"), settings(3854, "")}), res, emsg);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Run("select string_agg(doceventkind_id || ':' || coalesce(docprop_runscript, 'NULL'),"
                " ',' order by doceventkind_id) from doc_prop_events where dockind_id = 53050"),
            "3853:скрипт,3854:NULL");

  // Two rows of one status: the package answers -1; the pending work is committed all the
  // same, and its message goes to the protocol alone.
  ASSERT_EQ(Exec("Kernel", "insert into doc_kinds_events (dockind_id, doceventkind_id)"
                           " values (53051, 3853)"),
            0);
  docformz_->Call<&IDocFormz::DocPInsertPropEvents>(
      Table(kinds, {settings(3855, "a"), settings(3855, "b")}), res, emsg);
  EXPECT_EQ(res, -1);
  EXPECT_EQ(emsg, "");
  // The row counted here was written through the Kernel session before the failing call. It is
  // still there after the package answered -1.
  EXPECT_EQ(Run("select count(*) from doc_kinds_events where dockind_id = 53051"), "1");
  EXPECT_TRUE(kernel::testing::HasLineEnding(Protocol(), '?', "a second time"));
  Run("delete from doc_kinds_events where dockind_id = 53051");
}

TEST_F(KindPropertiesTest, SettingsRowsAreReadAsTextsOfTheScriptAsked) {
  struct Case {
    int32_t prop;
    Variant script;
    int32_t res;
    std::vector<std::string> rows;
  };
  // Each case asks for one property of kContract and one script text, and expects only the
  // settings rows whose script matches it.
  for (const Case& c : {
           Case{props::kWeight, Variant("скрипт"), 0, {"53101|3853|53001|1|1|скрипт"}},
           Case{props::kWeight, Variant::Null(), 0, {}},  // NULL matches no row
           Case{props::kNote, Variant("пусто"), -201, {}},  // its mandatory flag is NULL
       }) {
    Variant list;
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocFGetPropEventStatus>(c.prop, kinds::kContract, c.script, list,
                                                        res);
    EXPECT_EQ(res, c.res);
    // Rows are compared only for the successful cases; a failed call's list is not checked.
    if (c.res == 0) {
      EXPECT_EQ(TableRows(list), c.rows);
    }
  }
  EXPECT_TRUE(kernel::testing::HasLineEnding(Protocol(), '?', "DOCPROP_NOTNULL is NULL"));
}

TEST_F(KindPropertiesTest, SettingsRowByRowCommitEachRowUntilOneFails) {
  Run("delete from doc_prop_events where dockind_id = " + std::to_string(kSettings));
  // Seeds four statuses for property 53150, each with both flags 0 and scripts a to d, so every
  // later change shows in the read-back.
  Run("insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,"
      " docprop_visible, docprop_runscript) values (53150, 3853, 53050, 0, 0, 'a'),"
      " (53150, 3854, 53050, 0, 0, 'b'), (53150, 3855, 53050, 0, 0, 'c'),"
      " (53150, 3856, 53050, 0, 0, 'd')");
  const auto stored = [] {
    return Run("select string_agg(doceventkind_id || ':' || docprop_notnull || docprop_visible"
               " || coalesce(docprop_runscript, '-'), ',' order by doceventkind_id)"
               " from doc_prop_events where dockind_id = 53050");
  };
  // Inserted and updated rows share these six columns: property, status, kind, mandatory flag as
  // text, visibility and script.
  const std::vector<uint8_t> six = {akInteger, akInteger, akInteger,
                                    akString,  akInteger, akString};
  const Variant inserted = Table(six, {{53150, 3857, kSettings, "1", 1, "new"}});
  const Variant deleted = Table({akInteger, akInteger, akInteger}, {{53150, 3856, kSettings}});
  // The third update's mandatory flag is no number.
  const Variant updated = Table(six, {{53150, 3853, kSettings, "1", 1, "A"},
                                      {53150, 3854, kSettings, "1", 0, ""},
                                      {53150, 3855, kSettings, "x", 1, "C"}});
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocFSetPropEventStatus>(inserted, deleted, updated, res);
  // The first failure ends the call. The updates of 3853 and 3854 stay, with the empty script read
  // back as '-'. Row 3855 keeps its old values, 3856 is not deleted and 3857 is not inserted.
  EXPECT_EQ(res, -201);
  EXPECT_EQ(stored(), "3853:11A,3854:10-,3855:00c,3856:00d");
  EXPECT_TRUE(ProtocolHas("77775. SQL ошибка при изменении списка событий для проперти : "));

  const Variant fixed = Table(six, {{53150, 3855, kSettings, "1", 1, "C"}});
  // With the bad row corrected, the same insert and delete now take effect as well: 3856 is gone
  // and 3857 is there.
  docformz_->Call<&IDocFormz::DocFSetPropEventStatus>(inserted, deleted, fixed, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(stored(), "3853:11A,3854:10-,3855:11C,3857:11new");
}

TEST_F(KindPropertiesTest, StatusesOfAKindWithTheirProtectionAndAudit) {
  Run("delete from doc_kinds_events where dockind_id in (53031, 53032)");
  // Lists a kind's statuses as "status:check_flag", with '-' for a NULL flag and an empty string
  // when the kind has none.
  const auto statuses = [](int32_t kind) {
    return Run("select coalesce(string_agg(doceventkind_id || ':' ||"
               " coalesce(check_flag::text, '-'), ',' order by doceventkind_id), '')"
               " from doc_kinds_events where dockind_id = " + std::to_string(kind));
  };
  int32_t res = 1;
  // Inserting the basic statuses gives 53031 the four statuses 3853 to 3856, all without a
  // protection flag.
  docformz_->Call<&IDocFormz::DocPInsertBasicEvents>(53031, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(statuses(53031), "3853:-,3854:-,3855:-,3856:-");  // committed

  docformz_->Call<&IDocFormz::DocPInsertEvent>(53032, 3857, res);
  EXPECT_EQ(res, 0);
  docformz_->Call<&IDocFormz::DocPUpdateProtected>(53032, 3857, 1, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(statuses(53032), "3857:1");
  docformz_->Call<&IDocFormz::DocPDeleteEvent>(53032, 3857, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(statuses(53032), "");
  docformz_->Call<&IDocFormz::Commit>();  // the last audit row waits on the main session
  EXPECT_EQ(Audit(), (std::vector<std::string>{"Events. Добавлено событие 3857@53032",
                                               "Events. Удалено событие 3857@53032"}));

  docformz_->Call<&IDocFormz::DocPInsertEvent>(53032, 3857, res);
  // The second insert of the same status fails with -201 and message 751. The status added by the
  // first insert stays, unprotected.
  docformz_->Call<&IDocFormz::DocPInsertEvent>(53032, 3857, res);  // there already
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("751. SQL ошибка при добавлении события документа : "));
  EXPECT_EQ(statuses(53032), "3857:-");

  Variant list;
  docformz_->Call<&IDocFormz::DocPGetProtectedList>(kinds::kStatuses, list, res);
  EXPECT_EQ(res, 0);
  // Each protected-list row reads "status|flag|color"; the color is empty where the status has
  // none.
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"3853|0|clRed", "3854|0|"}));
}

TEST_F(KindPropertiesTest, RebuildTreeAnswersThePackage) {
  // The status is preset to -5, so only a value written back by the call can match 3.
  int32_t rcode = -5;
  docformz_->Call<&IDocFormz::RebuldTree>(kinds::kContract, rcode);
  EXPECT_EQ(rcode, 3);  // the kind's properties, as the schema's package counts them
}

}  // namespace
}  // namespace talvex::docformz
