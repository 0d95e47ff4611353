// The values of one property at a time through the document forms object, over IIOP against
// the test server: reading, replacing values and references, deleting, calculated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::HasLine;
using kernel::testing::TableRows;
using remote::IDocFormz;
using testing::Texts;
namespace ids = testing::ids;

// The rows of a reference list: target and action (0 add, 2 remove).
Variant RefRows(const std::vector<std::pair<int32_t, int32_t>>& rows) {
  // Two integer columns filled in pair order, so each pair becomes one row holding the target
  // first and the action second. With NullAware on, SaveToVariant(true) gives the Variant that
  // UpdateReferences passes on.
  core::TAnyArray table =
      core::TAnyArray::CreateTyped({core::akInteger, core::akInteger}, core::NullAware::kOn);
  for (const auto& [target, action] : rows) table.AddRow({target, action});
  return table.SaveToVariant(true);
}

// Drives one document, ids::kSource, through the docformz_ stub, one property at a time. Stored
// and References read back what is committed for that document.
class DocFormzValuesTest : public testing::DocFormzTest {
 protected:
  void TearDown() override {
    // Rolls back the object's open transaction before the base fixture tears down, so a test's
    // uncommitted changes do not stay on its session.
    docformz_->Call<&IDocFormz::Rollback>();
    DocFormzTest::TearDown();
  }

  // kSource's committed value parts of a property, as "plural.multi=value;..." in their order
  // (NULL for a NULL text), of repeat 0 unless named.
  static std::string Stored(int32_t prop, int32_t repeat = 0) {
    // Grouped by plural, then multi. Committed rows (0,0,'a'), (2,0,'x') and (2,2,'l') come back
    // as "0.0=a;2.0=x;2.2=l". The outer coalesce turns "no rows" into an empty text.
    return Run("select coalesce(string_agg(plural || '.' || multi || '=' ||"
               " coalesce(doc_prop_value, 'NULL'), ';' order by plural, multi), '')"
               " from doc_properties where document_id = 52201 and docprop_id = " +
               std::to_string(prop) + " and repeat = " + std::to_string(repeat));
  }
  // kSource's committed references through kRefs, as "target/repeat,..." by target.
  static std::string References() {
    // Each row gives "target/repeat", ordered by target and then repeat. Targets 52202 and 52204
    // at repeat 0 read as "52202/0,52204/0", and no references give "".
    return Run("select coalesce(string_agg(doctarget_id || '/' || repeat, ',' order by"
               " doctarget_id, repeat), '') from doc_references where docsource_id = 52201");
  }
  // Same as Run. The name marks statements that set up rows for the object to find, as opposed to
  // those that read results.
  static void Committed(const std::string& sql) { Run(sql); }

  int32_t UpdateValues(int32_t prop, const Variant& list, int32_t repeat = 0) {
    // The status starts at 1, so a call that leaves it unwritten cannot pass for the success value
    // 0. Every call goes to ids::kSource.
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocFUpdateValueList>(ids::kSource, prop, repeat, list, res);
    return res;
  }
  int32_t UpdateReferences(int32_t prop, const Variant& list) {
    int32_t res = 1;
    // Always repeat 0. The list is a RefRows table of target and action.
    docformz_->Call<&IDocFormz::DocFUpdateRefValuesList>(ids::kSource, prop, 0, list, res);
    return res;
  }
  // Answer of DocFGetValueList. The defaults (1 and 0) are what a test sees if the call writes
  // nothing.
  struct Read {
    int32_t res = 1;
    int32_t kind = 0;
    Variant list;
  };
  Read ValueList(int32_t prop) {
    Read r;
    // The answers come back in the order list, kind, status, the reverse of how Read declares
    // them.
    docformz_->Call<&IDocFormz::DocFGetValueList>(ids::kSource, prop, 0, r.list, r.kind, r.res);
    return r;
  }
};

TEST_F(DocFormzValuesTest, APropertyWithoutValuesAnswersAnEmptyListOfThreeTexts) {
  // kText exists but holds no values. The answer is status -202 and kind 1, with an empty table
  // that still has its three columns.
  const Read none = ValueList(ids::kText);
  EXPECT_EQ(none.res, -202);
  EXPECT_EQ(none.kind, 1);
  const core::TAnyArray table =
      core::TAnyArray::CreateFromVariant(none.list, true, core::NullAware::kOn);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.TypesCount(), 3);

  // An unknown property gives -201, kind -1 and no table at all, and it leaves an error line of
  // type '?' in the protocol.
  const Read missing = ValueList(ids::kMissing);
  EXPECT_EQ(missing.res, -201);
  EXPECT_EQ(missing.kind, -1);
  EXPECT_TRUE(missing.list.IsEmpty());
  EXPECT_TRUE(HasLine(Protocol(), '?',
                      "0-1 Выполнено: 770. SQL ошибка при чтении списка значений (ошибка при"
                      " получении типа реквизита)"));
}

// Each case replaces an old committed value of the property; the row index is the plural.
TEST_F(DocFormzValuesTest, UpdateValueListStoresTheCellsItsKindKeeps) {
  // Each entry gives the list sent (rows of three cells), the committed parts expected afterwards,
  // and the rows read back. A row's index is its plural and a cell's index is its multi.
  const struct {
    const char* what;
    int32_t prop;
    std::vector<std::vector<std::string>> rows;
    const char* stored;
    std::vector<std::string> read;  // DocFGetValueList's rows afterwards
  } cases[] = {
      {"text: empty cells skipped one by one", ids::kText,
       {{"a", "", ""}, {"", "", ""}, {"x", "", "l"}},
       "0.0=a;2.0=x;2.2=l", {"a||", "x||l"}},
      {"number: only whole numbers", ids::kNumber,
       {{"12a", "", ""}, {"1.5", "", ""}, {"-42", "", ""}, {"", "", ""}},
       "2.0=-42", {"-42||"}},
      {"calculated: nothing kept", ids::kCalculated, {{"v", "", ""}}, "", {}},
      {"back reference: only the empty row", ids::kBack, {{"v", "", ""}}, "0.0=NULL", {}},
      {"an empty list: the empty row", ids::kText, {}, "0.0=NULL", {"||"}},
  };
  // Before each case an old value is committed at plural 5. None of the expected texts contains
  // "5.", so each update must first clear what the property held. In the text case, row 1 (all
  // empty) leaves nothing, and row 2 keeps cells 0 and 2 as "2.0=x;2.2=l".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Committed("insert into doc_properties (document_id, docprop_id, plural, doc_prop_value)"
              " values (52201, " + std::to_string(c.prop) + ", 5, 'старое')");
    // The number case keeps only "-42" from row 2. "12a" and "1.5" are dropped, and so is the
    // empty row 3.
    EXPECT_EQ(UpdateValues(c.prop, Texts(c.rows)), 0);
    EXPECT_EQ(Stored(c.prop), c.stored);  // committed
    // The back-reference case checks only what is committed. Its value list is not read back.
    if (c.prop != ids::kBack) {
      const Read read = ValueList(c.prop);
      EXPECT_EQ(TableRows(read.list), c.read);
    }
  }
}

TEST_F(DocFormzValuesTest, UpdateValueListRefusalsAndFailuresKeepTheEarlierValues) {
  // Committed starting point: one old value each for two properties and one reference. The
  // failures below must leave all three unchanged.
  Committed("insert into doc_properties (document_id, docprop_id, plural, doc_prop_value) values"
            " (52201, 52101, 0, 'старое'), (52201, 52106, 0, 'старое')");
  Committed("insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
            " values (52201, 52103, 52202)");
  // A trigger that raises an error for the value 'сбой'. The second row of the kText update
  // therefore fails after the first row was accepted.
  Committed("create or replace function docformz_test_refuse() returns trigger language plpgsql"
            " as $$ begin if new.doc_prop_value = 'сбой' then"
            " raise exception 'ORA-20050: значение отвергнуто'; end if; return new; end $$");
  Committed("create or replace trigger docformz_test_refuse before insert on doc_properties"
            " for each row execute function docformz_test_refuse()");

  // A failure in the second row fails the whole call, and the row "новое" before it must not stay
  // stored either.
  EXPECT_EQ(UpdateValues(ids::kText, Texts({{"новое", "", ""}, {"сбой", "", ""}})), -201);
  EXPECT_EQ(UpdateValues(ids::kOther, Texts({{"новое", "", ""}})), -201);  // no kind of its own
  // Reference properties are refused by this value operation, and so are unknown properties. Each
  // leaves its own protocol line, checked below.
  EXPECT_EQ(UpdateValues(ids::kRefs, Texts({{"новое", "", ""}})), -201);
  EXPECT_EQ(UpdateValues(ids::kMissing, Texts({{"новое", "", ""}})), -201);
  // The trigger is dropped before the checks, so the following reads and later statements are not
  // affected by it.
  Committed("drop trigger docformz_test_refuse on doc_properties");
  // What the client's session holds, not only what is committed.
  EXPECT_TRUE(Holds("Kernel", "(select string_agg(docprop_id || '=' || doc_prop_value, ','"
                              " order by docprop_id) from doc_properties where document_id ="
                              " 52201) = '52101=старое,52106=старое'"));
  // The reference committed above is untouched by the refused kRefs call.
  EXPECT_EQ(References(), "52202/0");
  const std::vector<std::string> protocol = Protocol();
  for (const char* line :
       {"770. SQL ошибка при чтении списка значений : ORA-20050: значение отвергнуто",
        "773. SQL ошибка при удалении значений (ошибка при определении типа реквизита(5))",
        "773. SQL ошибка при удалении значений (ссылочный реквизит не должен обрабатывается "
        "функцией работы с простыми типами!)",
        "773. SQL ошибка при удалении значений (ошибка при получении типа реквизита)"}) {
    // Prefix match: each expected text starts a protocol line, which may carry more text after it.
    EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(), [&](const std::string& l) {
      return l.starts_with(std::string("?|0-1 Выполнено: ") + line);
    })) << line;
  }
}

TEST_F(DocFormzValuesTest, ReferencesAreAddedAndRemovedWithTheirLines) {
  // Three committed references to start from, all at repeat 0.
  Committed("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
            " (52201, 52103, 52203), (52201, 52103, 52204), (52201, 52103, 52205)");
  // Marks the end of the server log so far. Log(log) then returns only the lines written by the
  // call below.
  const std::size_t log = server_.LogSize();
  // Trace from the committed state 52203, 52204, 52205: kFirst with action 0 is added as 52202,
  // and kSecond with action 2 removes 52203. kSilent with action 1 changes nothing, which leaves
  // 52202, 52204 and 52205.
  EXPECT_EQ(UpdateReferences(ids::kRefs, RefRows({{ids::kFirst, 0}, {ids::kSecond, 2},
                                                     {ids::kSilent, 1}})),
            0);
  EXPECT_EQ(References(), "52202/0,52204/0,52205/0");
  const std::vector<std::string> protocol = Protocol();
  // The log's layout starts a text at its first character that is not a blank.
  for (const char* line : {"Модификация ссылочных полей для 52201.52103",
                           "- удалено   1 значений;", "- добавлено 1 значений."}) {
    // The second argument is the line type searched for. Here it is a blank, unlike the '?' of
    // error lines.
    EXPECT_TRUE(HasLine(protocol, ' ', line)) << line;
  }
  EXPECT_TRUE(HasLine(server_.Log(log), ' ', "- добавлено 1 значений."));

  // Read back: the deleted target and the one without an event are left out.
  const Read read = ValueList(ids::kRefs);
  // A reference property reads with kind 9. The one row is the target with two more columns. The
  // references 52204 and 52205, committed directly by the test, are not in the answer either.
  EXPECT_EQ(read.res, 0);
  EXPECT_EQ(read.kind, 9);
  EXPECT_EQ(TableRows(read.list), (std::vector<std::string>{"52202|Первый|Формы"}));

  // A back reference is kept on the database's side; a plain property is refused.
  EXPECT_EQ(UpdateReferences(ids::kBack, RefRows({{ids::kSecond, 0}, {ids::kFirst, 2}})), 0);
  EXPECT_EQ(References(), "52202/0,52204/0,52205/0");
  // A new log mark, so the refusal line is searched only among lines written by this call.
  const std::size_t before = server_.LogSize();
  EXPECT_EQ(UpdateReferences(ids::kText, RefRows({{ids::kSecond, 0}})), -201);
  EXPECT_TRUE(HasLine(server_.Log(before), '?',
                      "Error during DocFUpdateRefValuesList(...) [произведено обращение к"
                      " простым типам данных]"));
  EXPECT_EQ(References(), "52202/0,52204/0,52205/0");
}

TEST_F(DocFormzValuesTest, DeletionsTakeTheirRepeatAndCommit) {
  // References at repeat 0 (52202 and 52203) and at repeat 1 (52204), to show that deleting one
  // repeat leaves the other.
  Committed("insert into doc_references (docsource_id, docpropsource_id, doctarget_id, repeat)"
            " values (52201, 52103, 52202, 0), (52201, 52103, 52203, 0), (52201, 52103, 52204, 1)");
  // Property 52101 holds values at repeats 0, -1 and 1, and 52102 holds one at -1. Deleting
  // calculated values at -1 must remove both -1 rows, across both properties.
  Committed("insert into doc_properties (document_id, docprop_id, plural, repeat, doc_prop_value)"
            " values (52201, 52101, 0, 0, 'своё'), (52201, 52101, 0, -1, 'расчёт'),"
            " (52201, 52102, 0, -1, '7'), (52201, 52101, 0, 1, 'другое')");
  int32_t res = 1;
  // A reference property: every direct reference of that repeat.
  docformz_->Call<&IDocFormz::DocFDeleteValues>(ids::kSource, ids::kRefs, 0, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(References(), "52204/1");
  // Calculated values: every property's, of that repeat only.
  docformz_->Call<&IDocFormz::DocFDeleteCalcValues>(ids::kSource, -1, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Run("select string_agg(repeat || '=' || doc_prop_value, ',' order by repeat) from"
                " doc_properties where document_id = 52201"),
            "0=своё,1=другое");
  // Deleting kText at repeat 1 clears "другое" and must leave its repeat-0 value.
  docformz_->Call<&IDocFormz::DocFDeleteValues>(ids::kSource, ids::kText, 1, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Stored(ids::kText, 1), "");
  EXPECT_EQ(Stored(ids::kText), "0.0=своё");
  // The reserved operation answers 0 and changes nothing.
  docformz_->Call<&IDocFormz::DocFInsertValue>(ids::kSource, ids::kText, "вставка", 0, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Stored(ids::kText), "0.0=своё");
}

}  // namespace
}  // namespace talvex::docformz
