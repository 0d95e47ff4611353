// The browser's display values of the document forms object, unsorted and sorted through the
// kind's view, over IIOP. Rows of their own (ids from 54000): a kind with a number text, a
// date text and a reference property, three documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
using Rows = std::vector<std::string>;

constexpr int32_t kKind = 54001;
constexpr int32_t kNumber = 54101, kDate = 54102, kRef = 54103;
constexpr int32_t kFirst = 54201, kSecond = 54202, kThird = 54203;

// A packed one-column table of integers.
Variant Ids(const std::vector<int32_t>& ids) {
  // Every table here is one typed integer column, null-aware and saved packed; an empty vector
  // gives a table with no rows, which Values then answers with no rows.
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t id : ids) table.AddRow({id});
  return table.SaveToVariant(true);
}

class ValueViewsTest : public testing::DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    // The inserts below have no on-conflict clause, so call_once keeps them to a single run in the
    // process.
    static std::once_flag once;
    std::call_once(once, [] {
      Run("insert into doc_kind_properties (docprop_id, dockind_id, docprop_kind, docprop_name)"
          " values (54101, 54001, 1, 'Номер'), (54102, 54001, 1, 'Дата'),"
          " (54103, 54001, 9, 'Ссылка')");
      Run("insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr,"
          " dockind_id) values (54201, 0, 0, '/\\', 'Первый', 54001),"
          " (54202, 0, 0, '/\\', 'Второй', 54001), (54203, 0, 0, '/\\', 'Третий', 54001)");
      // Document 54201 gets two plurals of kNumber, '10' and '11', which display as "10; 11";
      // SortedAsNumber deletes the second so that the value can sort as a number.
      Run("insert into doc_properties (document_id, docprop_id, plural, doc_prop_value) values"
          " (54201, 54101, 0, '10'), (54202, 54101, 0, '9'), (54203, 54101, 0, '100'),"
          " (54201, 54102, 0, '01.02.2020^10:00:00'), (54202, 54102, 0, '15.01.2021^09:00:00'),"
          " (54203, 54102, 0, '31.12.2019^23:59:59'), (54201, 54101, 1, '11')");
      // Both references start at the first document, so its kRef value is the descriptions of its
      // targets, "Второй; Третий", and the other two documents have none.
      Run("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
          " (54201, 54103, 54202), (54201, 54103, 54203)");
      // The kind's view, as the kind design makes it (committed, on a guard session).
      Run("select documents.docf_make_kind_view(54001)");
    });
  }
  // Rows written on "Kernel" by a test, such as SortedAsNumber's delete or the extra display rows,
  // sit on the object's main session, and this rollback keeps them from reaching later tests.
  void TearDown() override {
    docformz_->Call<&IDocFormz::Rollback>();
    DocFormzTest::TearDown();
  }

  // res starts at -5, so a call that never sets it fails the check; rows are sorted because only
  // their content, not the server's order, is compared here.
  Rows Values(const Variant& properties, const Variant& documents, int32_t expected = 0) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetValuesViewList>(kKind, properties, documents, list, res);
    EXPECT_EQ(res, expected);
    Rows rows = list.IsEmpty() ? Rows{} : TableRows(list);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The property list is always kNumber then kDate, so col 0 sorts the number text and col 1 the
  // date text; rows are left in the server's order, which is what these tests check.
  Rows Sorted(int32_t col, int32_t sort_type, char desc, int32_t expected = 0) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFGetSortedValuesViewList>(
        kKind, Ids({kNumber, kDate}), Ids({kFirst, kSecond, kThird}), list, kKind, col,
        sort_type, desc, res);
    EXPECT_EQ(res, expected) << col << " " << sort_type;
    return list.IsEmpty() ? Rows{} : TableRows(list);
  }
};

TEST_F(ValueViewsTest, ValuesComeInTheOrderOfTheRequestedProperties) {
  // 999999 has no rows and gives none; the cells follow the request order, kRef first, so the
  // second document shows an empty first cell as "[;9]".
  EXPECT_EQ(Values(Ids({kRef, kNumber}), Ids({kFirst, kSecond, 999999})),
            (Rows{"54201|[Второй; Третий;10; 11]", "54202|[;9]"}));
  EXPECT_EQ(Values(Ids({kNumber}), Ids({})), Rows{});
}

TEST_F(ValueViewsTest, ThousandAndOneDocumentsGiveTheRowsOfAllThreeBatches) {
  std::vector<int32_t> documents;
  // Ids from 900000 have no rows; the three real documents sit at positions 0, 600 and 1000, so
  // every one of them must come back from a long list.
  for (int32_t i = 0; i < 1001; ++i) documents.push_back(900000 + i);
  documents[0] = kFirst;
  documents[600] = kSecond;
  documents[1000] = kThird;
  EXPECT_EQ(Values(Ids({kNumber}), Ids(documents)),
            (Rows{"54201|[10; 11]", "54202|[9]", "54203|[100]"}));
}

TEST_F(ValueViewsTest, AListCellThatIsNoIntegerIsRefused) {
  // A list cell that is text rather than an integer makes the call answer -201 with no rows and
  // write the 771 protocol line.
  EXPECT_EQ(Values(testing::Texts({{"1)) from documents_tree; --"}}, 1), Ids({kFirst}), -201), Rows{});
  EXPECT_TRUE(ProtocolHas("771. SQL ошибка при добавлении значений : "));
}

TEST_F(ValueViewsTest, SortedAsTextNumberAndDateEitherWay) {
  const auto ids = [](const Rows& rows) {
    std::string text;
    for (const std::string& row : rows) text += row.substr(0, row.find('|')) + " ";
    return text;
  };
  struct Case {
    int32_t col, sort_type;
    char desc;
    const char* order;
  };
  // As text, "01.02.2020" < "15.01.2021" < "31.12.2019" gives 54201 54202 54203; as dates (sort
  // type 3), 2019 < 2020 < 2021 gives 54203 54201 54202.
  for (const Case& c : {Case{1, 1, 0, "54201 54202 54203 "},  // the date texts as texts
                        Case{1, 1, 1, "54203 54202 54201 "},
                        Case{1, 3, 0, "54203 54201 54202 "},
                        Case{1, 3, 1, "54202 54201 54203 "}}) {
    EXPECT_EQ(ids(Sorted(c.col, c.sort_type, c.desc)), c.order) << c.col << " " << c.sort_type;
  }
  EXPECT_EQ(Sorted(1, 3, 0).at(0), "54203|[100;31.12.2019^23:59:59]");
}

TEST_F(ValueViewsTest, SortedAsNumber) {
  // A value of two plurals is no number: only single values sort as numbers.
  ASSERT_EQ(Exec("Kernel", "delete from doc_properties where document_id = 54201"
                           " and docprop_id = 54101 and plural = 1"),
            0);
  // As numbers 9 < 10 < 100 gives 54202 54201 54203, while as text "10" < "100" < "9" would put
  // 54202 last; substr(0, 5) takes the five-digit id.
  Rows rows = Sorted(0, 2, 0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 5) + rows[1].substr(0, 5) + rows[2].substr(0, 5),
            "542025420154203");
}

TEST_F(ValueViewsTest, ASortColumnOutsideTheListFailsAndAnUnknownSortTypeGivesNoRows) {
  // The list has two columns, so 2 and -1 both lie outside it and fail with -201.
  EXPECT_EQ(Sorted(2, 1, 0, -201), Rows{});
  EXPECT_EQ(Sorted(-1, 2, 0, -201), Rows{});
  EXPECT_TRUE(ProtocolHas(
      "7702. SQL ошибка при получении отсортированных значений списка документов : "));
  Variant list;
  int32_t res = -5;
  // Sort type 4 is no known type: the call still answers 0, with an empty table.
  docformz_->Call<&IDocFormz::DocFGetSortedValuesViewList>(kKind, Ids({kNumber}), Ids({kFirst}),
                                                           list, kKind, 0, 4, 0, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn).Count(), 0);
}

// The display value function itself, as clients' own SQL may call it: only the document's own
// first parts count, and an id that is no whole integer names nothing rather than a neighbour
// or an error.
TEST_F(ValueViewsTest, TheDisplayValueReadsOwnFirstPartsByWholeIds) {
  // Each row here must not count toward the display value: one is another repeat, one is multi,
  // one is a second plural with a clob (whose text replaces its short value), and one is for
  // 54199, which is no property of the kind.
  ASSERT_EQ(Exec("Kernel", "insert into doc_properties (document_id, docprop_id, repeat, plural,"
                           " multi, doc_prop_value, doc_prop_clob) values"
                           " (54201, 54101, 1, 0, 0, 'повтор', null),"
                           " (54201, 54101, 0, 0, 1, 'верхнее', null),"
                           " (54203, 54101, 0, 1, 0, 'начало', 'весь текст'),"
                           " (54201, 54199, 0, 0, 0, 'без реквизита', null)"),
            0);
  struct Case {
    const char* document;
    const char* property;
    const char* shown;  // nullptr: NULL
  };
  // Ids with ".0" still name whole integers and match; a fraction or 1e12, which is outside the
  // integer range, names nothing, so the value is NULL.
  for (const Case& c : {Case{"54201", "54101", "10; 11"},  // another repeat and multi left out
                        Case{"54203", "54101", "100; весь текст"},
                        Case{"54201", "54103", "Второй; Третий"},
                        Case{"54201", "54199", nullptr},  // a property of no kind
                        Case{"54201.0", "54101", "10; 11"},
                        Case{"54201.0", "54103.0", "Второй; Третий"},
                        Case{"54201.5", "54101", nullptr},
                        Case{"54201", "54101.5", nullptr},
                        Case{"54201.5", "54103", nullptr},
                        Case{"1e12", "54101", nullptr},
                        Case{"54201", "-1e12", nullptr}}) {
    const std::string call = std::string("documents.docf_get_display_value(") + c.document +
                             ", " + c.property + ")";
    EXPECT_TRUE(Holds("Kernel", c.shown == nullptr ? call + " is null"
                                                   : call + " = '" + c.shown + "'"))
        << call;
  }
}

TEST_F(ValueViewsTest, TheKindDesignMakesTheKindsViewWithItsChange) {
  std::string emsg;
  int32_t res = -5;
  // Kind 54002 has no property 0, and deleting it still succeeds; the check below shows that the
  // kind design then makes the kind's view v_docf_54002.
  docformz_->Call<&IDocFormz::DocPDeleteProperty>(0, 54002, emsg, res);  // none: a success
  EXPECT_EQ(res, 0) << emsg;
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from pg_views where viewname = 'v_docf_54002')"));
}

}  // namespace
}  // namespace talvex::docformz
