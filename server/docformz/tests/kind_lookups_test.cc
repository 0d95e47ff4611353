// What the designer of document kinds reads and writes around the property list, through the
// document forms object over IIOP against the test server: display-name rules, measurement
// units, a kind for the flow-chart editor, the kinds that may refer to a kind, the schema's
// tables, columns, vocabularies and functions, and the client's own SQL.
#include <gtest/gtest.h>

#include <algorithm>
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

// Matches whole rows only, so a row that merely contains `row` as a substring does not count.
bool Contains(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

class KindLookupsTest : public testing::KindDesignTest {
 protected:
  // Each test starts with no display-name rule for kContract, even when an earlier test committed
  // one.
  void SetUp() override {
    KindDesignTest::SetUp();
    Run("delete from doc_kind_name where dockind_id = 53001");
  }

  // Sends a six-column table: property, prefix, suffix, count, show-null byte, null text. res
  // starts at 1, so a call that never sets it shows up as neither 0 nor an error code.
  int32_t SaveRule(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocPInsertDisplayInfo>(
        kinds::kContract,
        Table({akInteger, akString, akString, akInteger, akByte, akString}, rows), res);
    return res;
  }
  // The committed rule of kContract, "property:prefix:suffix:count:show null:text:order".
  static std::string Rule() {
    // Shows a NULL count or null text as the word NULL, while a NULL prefix or suffix reads as
    // empty. An empty rule gives "".
    return Run("select coalesce(string_agg(docprop_id || ':' || coalesce(name_prefix, '') ||"
               " ':' || coalesce(name_suffix, '') || ':' || coalesce(multi_count::text, 'NULL')"
               " || ':' || show_null || ':' || coalesce(null_value, 'NULL') || ':' ||"
               " show_order, ',' order by show_order), '') from doc_kind_name"
               " where dockind_id = 53001");
  }
  // res starts at 1 and list starts empty, so a remote call that fills neither can be told apart
  // from one that succeeded.
  struct Read {
    int32_t res = 1;
    Variant list;
  };
  // Passes the list and then the result after the caller's arguments. It fits only the remote
  // methods whose last two outputs are in that order.
  template <auto Method, typename... Args>
  Read List(Args... args) {
    Read r;
    docformz_->Call<Method>(args..., r.list, r.res);
    return r;
  }
};

TEST_F(KindLookupsTest, DisplayRuleIsReadSavedAndRefused) {
  // With no rule saved, the read answers -202 and an empty list.
  Read none = List<&IDocFormz::DocPGetDisplayInfo>(kinds::kContract);
  EXPECT_EQ(none.res, -202);
  EXPECT_TRUE(none.list.IsEmpty());

  // A row with the count 0 goes without a count, after one with a count.
  EXPECT_EQ(SaveRule({{props::kWeight, "«", "»", 2, 1, "нет"}, {props::kNote, "[", "]", 0, 0, ""}}),
            0);
  // Traced: kNote's count 0 and its empty null text are stored as NULL. show_order follows the row
  // order, 0 then 1. The save is already committed, since Run sees it.
  EXPECT_EQ(Rule(), "53101:«:»:2:1:нет:0,53102:[:]:NULL:0:NULL:1");  // committed
  const Read rule = List<&IDocFormz::DocPGetDisplayInfo>(kinds::kContract);
  EXPECT_EQ(rule.res, 0);
  // Read back, the stored NULLs come out as 0 and an empty string.
  EXPECT_EQ(TableRows(rule.list), (std::vector<std::string>{"53101|«|»|2|1|нет",
                                                            "53102|[|]|0|0|"}));

  // Properties of two kinds: the package refuses, the main session is rolled back.
  ASSERT_EQ(Exec("Kernel", "insert into doc_kind_name (dockind_id, docprop_id) values (53099, 1)"),
            0);
  // kWeight belongs to kContract and kInvoices to kRequest, so the rows name properties of two
  // kinds and the save answers -1.
  EXPECT_EQ(SaveRule({{props::kWeight, "", "", 0, 0, ""}, {props::kInvoices, "", "", 0, 0, ""}}),
            -1);
  EXPECT_EQ(Rule(), "53101:«:»:2:1:нет:0,53102:[:]:NULL:0:NULL:1");
  // The uncommitted 53099 row written on "Kernel" before the refused save is gone afterwards.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_kind_name where dockind_id = 53099)"));
  const std::vector<std::string> protocol = Protocol();
  // The start and finish lines are written even though the save is refused in between.
  for (const char* line : {
           "0-1 Start 53001:Идет перестройка наименований",
           "0-1 Выполнено: 53001:Идет перестройка наименований",
           "0-1 Выполнено: Обновление событий Свойства принадлежат разным типам документов",
           "0-1 Выполнено: 53001:Наименования документов перестроены!",
       }) {
    EXPECT_TRUE(HasLine(protocol, '?', line)) << line;
  }
}

TEST_F(KindLookupsTest, DisplayRuleDeletionWaitsForTheNextCommit) {
  ASSERT_EQ(SaveRule({{props::kWeight, "", "", 0, 0, ""}}), 0);
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocPDeleteDisplayInfo>(kinds::kContract, res);
  EXPECT_EQ(res, 0);
  // The deletion answered 0, but Run still sees the row, so the deletion is not committed yet.
  // Empty prefix, suffix and null text, with count 0, read back as shown.
  EXPECT_EQ(Rule(), "53101:::NULL:0:NULL:0");
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Start Идет перестроение правила наименования для 53001"));
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Обработано 53001"));
  docformz_->Call<&IDocFormz::Commit>();
  // Only after Commit does the committed rule become empty.
  EXPECT_EQ(Rule(), "");
}

// On a numbered session too the deletion runs on the main session, where the save that
// follows commits it instead of waiting on its row locks.
TEST_F(KindLookupsTest, DisplayRuleSavedAfterItsDeletionOnANumberedSession) {
  ASSERT_EQ(SaveRule({{props::kWeight, "", "", 0, 0, ""}}), 0);
  int32_t number = 0, res = 1;
  docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
  // A positive number means a numbered session was opened, and it becomes current for the calls
  // that follow.
  ASSERT_GT(number, 0);
  docformz_->Call<&IDocFormz::DocPDeleteDisplayInfo>(kinds::kContract, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(SaveRule({{props::kNote, "<", ">", 3, 1, "-"}}), 0);
  // Only the new row remains, so the deletion of kWeight's row was committed along with this save.
  EXPECT_EQ(Rule(), "53102:<:>:3:1:-:0");
  // The numbered session is released so it does not outlive the test.
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(number, res);
}

TEST_F(KindLookupsTest, UnitIdAddsAMissingUnitOnceAndLeavesItOpen) {
  // Every lookup must answer 0, whether it finds the unit or adds it.
  const auto id = [&](int32_t pattern, const std::string& name) {
    int32_t mu_id = 0, res = 1;
    docformz_->Call<&IDocFormz::DocPGetMUid>(pattern, name, mu_id, res);
    EXPECT_EQ(res, 0);
    return mu_id;
  };
  EXPECT_EQ(id(units::kGross, "кг"), units::kKilogram);
  const int32_t added = id(units::kGross, "тонна");
  EXPECT_GT(added, 0);
  // The unit added by the previous call is found on the client's own open work.
  EXPECT_EQ(id(units::kGross, "тонна"), added);  // before any commit
  EXPECT_NE(id(units::kNet, "тонна"), added);    // another pattern, another unit
  // Run sees no such unit, because the addition is still uncommitted.
  EXPECT_EQ(Run("select count(*) from measuring_unit where mu_name = 'тонна'"), "0");
  // Rolling back drops the added unit, as the check on "Kernel" then shows.
  docformz_->Call<&IDocFormz::Rollback>();
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from measuring_unit where mu_name = 'тонна')"));
}

TEST_F(KindLookupsTest, UnitsByIdByPatternFamilyAndAll) {
  struct Case {
    int32_t pattern, mu_id, res;
    const char* name;
  };
  for (const Case& c : {Case{units::kGross, units::kKilogram, 0, "кг"},
                        Case{999, units::kKilogram, 0, "кг"},  // the pattern takes no part
                        Case{units::kGross, 53999, -202, ""}}) {
    // name starts as "x", so the failing case shows the name is cleared to "" rather than left
    // alone.
    std::string name = "x";
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocPGetMU>(c.pattern, c.mu_id, name, res);
    EXPECT_EQ(res, c.res);
    EXPECT_EQ(name, c.name);
  }

  struct Family {
    int32_t pattern;
    std::vector<std::string> names;
  };
  // kNet shares the parent 53801 with kGross, so its list holds both "г" and "кг". kLength stands
  // alone. Sorting makes the check independent of the server's row order.
  for (const Family& f : {Family{units::kNet, {"г", "кг"}}, Family{units::kLength, {"м"}}}) {
    Read r = List<&IDocFormz::DocPGetMUList>(f.pattern);
    EXPECT_EQ(r.res, 0);
    std::vector<std::string> names = TableRows(r.list);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, f.names) << f.pattern;
  }

  // Rows read "id|name|pattern" and must be in ascending numeric id order. The id is the part
  // before the first '|', so std::stoi reads it.
  Read all = List<&IDocFormz::DocFGetMUAllList>(5);
  EXPECT_EQ(all.res, 0);
  const std::vector<std::string> rows = TableRows(all.list);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::stoi(a) < std::stoi(b);
  }));
  EXPECT_TRUE(Contains(rows, "53701|кг|53802"));
  EXPECT_TRUE(Contains(rows, "53703|м|53804"));
  EXPECT_FALSE(Contains(rows, "53704||53805"));  // no name
  ASSERT_EQ(Exec("Kernel", "update measuring_unit set mu_name = null"), 0);
  // With every unit name NULL, nothing is listed and the answer is -202.
  EXPECT_EQ(List<&IDocFormz::DocFGetMUAllList>(5).res, -202);
}

TEST_F(KindLookupsTest, KindForTheFlowChartEditor) {
  std::string name = "x", system_name = "y";
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocCGetKindInfo>(kinds::kContract, name, system_name, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(name, "Договор");
  EXPECT_EQ(system_name, "CONTRACT");
  // 3853 is not a kind, so the call answers -202 and clears both names.
  docformz_->Call<&IDocFormz::DocCGetKindInfo>(3853, name, system_name, res);  // a status
  EXPECT_EQ(res, -202);
  EXPECT_EQ(name + system_name, "");

  // The allowed kinds of a reference, the one kind of a back reference; a reference without
  // its entry writes its line and the list goes on.
  const Read list = List<&IDocFormz::DocCGetPropertiesList>(kinds::kRequest);
  EXPECT_EQ(list.res, 0);
  // The third field is the bracketed list of allowed kinds. kInvoices shows kInvoice with its
  // name, kBack shows kContract's id without one, and kOrphan has an empty list but is still
  // listed.
  EXPECT_EQ(TableRows(list.list),
            (std::vector<std::string>{
                "53201|0|[53003|Счёт]|INVOICE_REF|Счета|9|0|0|0||0|0||1|0|0||",
                "53202|0|[53001|]|CONTRACT_BACK|Договор|12|0|0|0| 53001 |0|0||2|0|0||",
                "53203|0|[]|ORPHAN|Сирота|9|0|0|0||0|0||3|0|0||",
                "53204|0|[]|TEXT|Текст|1|0|0|0||0|0||4|0|0||",
            }));
  // kOrphan's missing 'Doc_RefKind' entry is recorded as a "no data found" line in the protocol.
  EXPECT_TRUE(kernel::testing::HasMessage(Protocol(), '?',
                      "0-1 Выполнено: 77781. [FlowChart] SQL ошибка при получении списка"
                      " реквизитов документа : ORA-01403: no data found"));
}

TEST_F(KindLookupsTest, KindsThatMayReferToAKind) {
  struct Case {
    int32_t kind;
    std::vector<std::string> rows;
  };
  for (const Case& c : {
           // kRequest through its reference; kStore through the resource tree, kShop lacking a
           // property of kind 21.
           Case{kinds::kInvoice, {"53002|Заявка(REQUEST)", "53004|Склад(STORE)"}},
           Case{kinds::kEmpty, {}},
       }) {
    // kStore gets in through the rack that carries INVOICE_REF under the hall named by its PLACE
    // property. kEmpty gets an empty list with answer 0, not -202.
    const Read r = List<&IDocFormz::DocPGetRefKindList>(c.kind);
    EXPECT_EQ(r.res, 0) << c.kind;
    EXPECT_EQ(TableRows(r.list), c.rows) << c.kind;
  }
  // The walk up from a resource whose parents run in a loop fails instead of walking for ever.
  EXPECT_EQ(List<&IDocFormz::DocPGetRefKindList>(53008).res, -201);
  EXPECT_TRUE(kernel::testing::HasMessage(Protocol(), '?',
                      "0-1 Выполнено: 753. SQL ошибка при получении реквизитов документа :"
                      " ORA-01436: CONNECT BY loop in user data"));
}

TEST_F(KindLookupsTest, SchemaTablesColumnsVocabulariesAndFunctions) {
  const std::vector<std::string> tables = TableRows(List<&IDocFormz::DocPGetAllTablesList>().list);
  // A table is listed in upper case with its table comment.
  EXPECT_TRUE(Contains(tables, "DOCFORMZ_LOOKUP_PLAIN|Простая"));
  for (const auto& row : tables) {
    EXPECT_EQ(row.find("DOCFORMZ_LOOKUP_PAIR"), std::string::npos);  // two key columns
    EXPECT_EQ(row.find('$'), std::string::npos);
  }
  const Read fields =
      List<&IDocFormz::DocPGetTableFieldsList>(std::string("DOCFORMZ_LOOKUP_PLAIN"));
  EXPECT_EQ(fields.res, 0);
  // ID carries its column comment and the P flag. NOTE has neither. "x$col" is left out, like the
  // '$' tables.
  EXPECT_EQ(TableRows(fields.list), (std::vector<std::string>{"ID|Ключ|P", "NOTE||"}));
  // A vocabulary row reads "name|", so 'Doc_RefKind' is listed with nothing after the bar.
  EXPECT_TRUE(Contains(TableRows(List<&IDocFormz::DocPGetVocabsList>().list), "Doc_RefKind|"));

  const Read functions = List<&IDocFormz::DocPGetFunctionList>();
  EXPECT_EQ(functions.res, 0);
  // docf_calc is listed as CALC, upper case and without the DOCF_ prefix.
  EXPECT_TRUE(Contains(TableRows(functions.list), "CALC"));
  EXPECT_FALSE(Contains(TableRows(functions.list), "REF_KINDS"));  // the server's own helper
}

TEST_F(KindLookupsTest, TestSqlRunsAnyTextAndLeavesItOpen) {
  std::string err = "x";
  int32_t res = 1;
  docformz_->Call<&IDocFormz::DocPTestSQL>("delete from docformz_lookup_plain where id = 1", err,
                                           res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(err, "");
  // The delete answered 0, but Run still counts both rows, so it is not committed.
  EXPECT_EQ(Run("select count(*) from docformz_lookup_plain"), "2");
  // The "Kernel" session sees the open delete; the Rollback that follows brings row 1 back.
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from docformz_lookup_plain where id = 1)"));
  docformz_->Call<&IDocFormz::Rollback>();
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from docformz_lookup_plain where id = 1)"));

  docformz_->Call<&IDocFormz::DocPTestSQL>("select nothing from nowhere", err, res);
  // Invalid SQL answers -201. err carries the database's message, which names the table, and the
  // same text goes into the protocol line.
  EXPECT_EQ(res, -201);
  EXPECT_NE(err.find("nowhere"), std::string::npos) << err;
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: DocPTest : " + err));
}

TEST_F(KindLookupsTest, ClientQueriesAnswerIdsAndTextsReadOnly) {
  struct Case {
    const char* sql;
    int32_t res;
    std::vector<std::string> rows;
  };
  for (const Case& c : {
           // Rows come back as "id|text". A query with no rows answers -202; text that does not
           // start with a numeric column, is not a select, or holds more than one statement
           // answers -201.
           Case{"select id, note from docformz_lookup_plain order by id", 0, {"1|один", "2|два"}},
           Case{"select id, note from docformz_lookup_plain where id > 5", -202, {}},
           Case{"select note, id from docformz_lookup_plain", -201, {}},  // no number first
           Case{"delete from docformz_lookup_plain", -201, {}},
           Case{"select 1, 'a' from dual; delete from docformz_lookup_plain", -201, {}},
       }) {
    const Read r = List<&IDocFormz::DocPGetSQLdata>(std::string(c.sql));
    EXPECT_EQ(r.res, c.res) << c.sql;
    if (c.res == 0) {
      EXPECT_EQ(TableRows(r.list), c.rows) << c.sql;
    } else {
      // On any failure the list stays empty.
      EXPECT_TRUE(r.list.IsEmpty()) << c.sql;
    }
  }
  // Neither refused delete reached the table.
  EXPECT_TRUE(Holds("Kernel", "(select count(*) from docformz_lookup_plain) = 2"));
  EXPECT_TRUE(ProtocolHas("784. SQL ошибка при получении данных по выборке из таблицы : "));
  // The protocol records the failure but never a " SQL: " part.
  EXPECT_FALSE(ProtocolHas(" SQL: "));

  // The text ends at "where id", and with 2 as the second argument only row 2 comes back.
  const Read view = List<&IDocFormz::DocPGetSqlView>(
      std::string("select id, note from docformz_lookup_plain where id"), 2);
  EXPECT_EQ(view.res, 0);
  EXPECT_EQ(TableRows(view.list), (std::vector<std::string>{"2|два"}));
}

}  // namespace
}  // namespace talvex::docformz
