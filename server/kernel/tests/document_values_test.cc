// The values of a document's properties in one answer, and the outdated value list, over
// IIOP against the test server.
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

// One row of the id list sent to DocFGetValuesListUnion: document, property and a code, in that
// column order.
struct Wanted {
  int32_t document_id, docprop_id, code;
};

// Builds a three-column, null-aware integer table with one row per entry and serializes it to a
// Variant; an empty vector gives a table with no rows.
Variant IdList(const std::vector<Wanted>& rows) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akInteger}, core::NullAware::kOn);
  for (const Wanted& w : rows) table.AddRow({w.document_id, w.docprop_id, w.code});
  return table.SaveToVariant(true);
}

class DocumentValuesTest : public testing::DocumentsTest {
 protected:
  // Reads on the main session (rbn -1) with the given paging: by default fetch_time 0, 20 entries
  // and none before. It expects result 0 and returns the rows as text.
  Rows Union(const std::vector<Wanted>& rows, int32_t fetch_time = 0, int32_t fetch_count = 20,
             int32_t fetch_count_before = 0) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFGetValuesListUnion>(IdList(rows), list, -1, fetch_time,
                                                    fetch_count, fetch_count_before, res);
    EXPECT_EQ(res, 0);
    return TableRows(list);
  }
  // How many audit rows of that action the database holds (committed ones).
  static int Audited(const std::string& action) {
    // Run sees only committed rows, so a test must commit before counting.
    return std::stoi(Run("select count(*) from user_log_events where action_name = '" + action +
                         "'"));
  }
};

TEST_F(DocumentValuesTest, UnionReadsValuesAndReferencesOfTheFirstRowsDocument) {
  // Each answer row is document|property|[entries], entries separated by ';' and an entry's fields
  // by '|'.
  EXPECT_EQ(Union({{fx::kDoc, fx::kP1, 1},
                   {fx::kDoc, fx::kP2, 2},
                   // Another document's row still reads kDoc, and keeps its own id.
                   {fx::kActDoc, fx::kP1, 7},
                   {fx::kDoc, fx::kP1, 8},    // neither a value nor a reference
                   {fx::kDoc, fx::kRead, 1}}),  // a value property without values
            (Rows{"31201|31101|[A-17|up|low;B-2||]",
                  "31201|31102|[31205|Закрытый 1|CLOSED;31204|Акт удалён|ACT;31203||ACT;"
                  "31202|Акт 1|ACT]",
                  "31202|31101|[A-17|up|low;B-2||]", "31201|31101|[]", "31201|31121|[]"}));
}

TEST_F(DocumentValuesTest, LongValueShowsItsClobPiecesInsteadOfItsFirstPart) {
  const Rows rows = Union({{fx::kDoc, fx::kNameless, 4}});
  ASSERT_EQ(rows.size(), 1u);
  // A 4100-character value comes back whole as its first field.
  EXPECT_EQ(rows[0], "31201|31110|[" + std::string(4100, 'x') + "||]");
}

TEST_F(DocumentValuesTest, ReferencesArePagedByFetchTimeAndCounts) {
  // fetch_time 2 with 20 before: the 41st to the 60th newest of 70.
  Rows targets;
  // The expected page lists the targets 40030 down to 40011, twenty of them, newest first, each
  // with two empty fields.
  for (int n = 30; n >= 11; --n) targets.push_back(std::to_string(40000 + n) + "||");
  std::string expected = "31208|31102|[";
  for (size_t i = 0; i < targets.size(); ++i) expected += (i ? ";" : "") + targets[i];
  EXPECT_EQ(Union({{fx::kManyRefs, fx::kP2, 3}}, 2, 20, 20), Rows{expected + "]"});
}

TEST_F(DocumentValuesTest, ReadIsAuditedAndEmptyListReadsNothing) {
  const int reads = Audited("Чтение данных документа..."), done = Audited("Документ прочитан");
  Union({{fx::kDoc, fx::kP1, 1}});
  // An empty id list answers no rows and writes no audit rows: each action below grows by only 1
  // for the two calls.
  EXPECT_EQ(Union({}), Rows{});
  // Commits the audit rows so that Audited can see them.
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Audited("Чтение данных документа...") - reads, 1);
  EXPECT_EQ(Audited("Документ прочитан") - done, 1);
  EXPECT_TRUE(ProtocolHas("Start Чтение документа ..."));
  EXPECT_TRUE(ProtocolHas("Выполнено: Обработано"));
}

TEST_F(DocumentValuesTest, BrokenIdListFailsWithItsLine) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetValuesListUnion>(Variant(std::string("не таблица")), list, -1, 0,
                                                  20, 0, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("770. SQL ошибка при чтении списка значений(union) : "));
}

TEST_F(DocumentValuesTest, OutdatedValueListOnlySaysItWasCalled) {
  Variant list;
  int32_t docprop_kind = -5, res = -5;
  // The outdated call answers 0 with kind 0 and an empty list; it only writes a protocol line.
  kernel_->Call<&IKernel::DocFGetValueList>(fx::kDoc, fx::kP1, 0, list, docprop_kind, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(docprop_kind, 0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(ProtocolHas("Используется старая функция DocFGetValueList"));
}

}  // namespace
}  // namespace talvex::kernel
