// Resource, unit, vocabulary and document kind lookups of a registered client, over IIOP
// against the test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/list_text.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::IKernelControl;
using testing::KernelServer;
using testing::LogIn;

// The seed's 'Doc_Kind' (904) and 'Pub_Pattern' (907) get a few entries; value ids from 20100.
constexpr int32_t kResourceKind = 20101;  // 'Doc_Kind' entry 'RESOURCE$'
// 'Doc_Kind' entry of another kind, whose property AUTHOR must not count as a resource.
constexpr int32_t kOtherKind = 20102;     // 'Doc_Kind' entry of another kind
// Belongs to vocabulary 907, so kind lookups must refuse it.
constexpr int32_t kPatternEntry = 20111;  // a 'Pub_Pattern' entry

class LookupsTest : public testing::LoggedInTest {
 protected:
  // Seeds once for the whole suite on the server's own connection and commits, so every client
  // session sees the rows; the rows and tables stay for the later tests.
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    for (const char* sql : {
             "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (904, 20101, 1, 0, 'Ресурс', 'RESOURCE$'), (904, 20102, 2, 0, 'Письмо', 'LETTER'),"
             // Patterns: two groups, 'Масса' (codes 2, 3) and the top level (codes 1, 4).
             " (907, 20110, 1, 0, 'Масса', 'MASS'), (907, 20111, 2, 20110, 'Брутто', 'GROSS'),"
             " (907, 20112, 3, 20110, 'Нетто', 'NET'), (907, 20113, 4, 0, 'Длина', 'LENGTH')",
             "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
             " (20201, 20101, 'WEIGHT'), (20202, 20102, 'AUTHOR')",
             // Two trees below the seed's root, and a loop off the trees.
             "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
             " (1, 0, 'Завод', 7, 'PLANT'),"
             " (2, 1, 'Цех', 7, 'SHOP'), (3, 0, 'Склад', 8, 'STORE'),"
             " (6, 7, 'Петля 1', 0, 'LOOP'), (7, 6, 'Петля 2', 0, 'LOOP2')",
             // Tables: one listed, the others left out (composite key, no key, "$" in the name).
             "create table kernel_lookup_plain (id integer primary key, note text,"
             " \"x$col\" integer)",
             "comment on table kernel_lookup_plain is 'Простая'",
             "comment on column kernel_lookup_plain.id is 'Ключ'",
             "create table kernel_lookup_pair (a integer, b integer, primary key (a, b))",
             "create table kernel_lookup_none (a integer)",
             "create table \"kernel$hidden\" (id integer primary key)",
             // Units: 1 > 2 > 3 and 4 at the top.
             "insert into measuring_unit (mu_id, mu_name, pattern, parent, mu_descr) values"
             " (1, 'кг', 2, 0, 'килограмм'), (2, 'г', 2, 1, 'грамм'), (3, 'мг', 3, 2, ''),"
             " (4, 'м', 4, 0, 'метр'), (5, 'кг', 3, 4, 'снова')",
         }) {
      db::Query q(&server.Db());
      q.SetSQL(sql);
      q.Execute();
    }
    // Without this commit the clients' sessions would not see the seed.
    server.Db().Commit();
  }


  // A list's rows, each as its cells' texts joined by "|".
  static std::vector<std::string> Rows(const Variant& list) { return testing::TableRows(list); }
  // A statement on the client's session "Kernel", not committed.
  void Exec(const std::string& sql) {
    std::string error;
    int32_t result = -5;
    // Runs on the client's own session, so the change is seen only there and the test's Rollback
    // discards it; a non-zero result stops the test with the server's error text.
    server_.Control().Call<&IKernelControl::Exec>(usernum_, "Kernel", sql, error, result);
    ASSERT_EQ(result, 0) << error;
  }

};

// Only properties of the 'RESOURCE$' kind (20101) count: WEIGHT gives 20201, while AUTHOR of kind
// 20102 and an unknown name both give -1 in both outputs, which start at 5 so the writing shows.
TEST_F(LookupsTest, ResourceIdIsThePropertyOfTheResourceKindWithThatSystemName) {
  struct Case {
    const char* descr;
    int32_t res, resource_id;
  };
  for (const Case& c : {Case{"WEIGHT", 0, 20201},
                        Case{"AUTHOR", -1, -1},  // a property of another kind
                        Case{"NOPE", -1, -1}}) {
    int32_t resource_id = 5, res = 5;
    kernel_->Call<&IKernel::GetResourceIDByDescr>(c.descr, resource_id, res);
    EXPECT_EQ(res, c.res) << c.descr;
    EXPECT_EQ(resource_id, c.resource_id) << c.descr;
  }
}

// rcode is the number of rows; rows are id|parent|name|group|descr, a child right after its parent
// (1, 2, then 3). Resources 6 and 7 hang off no tree and never show.
TEST_F(LookupsTest, ResourceListWalksTheTreeDepthFirstFromTheRootOrADescription) {
  struct Case {
    const char* start;
    std::vector<std::string> rows;
  };
  for (const Case& c : {
           // The root itself has no parent and is left out.
           Case{"", {"1|0|Завод|7|PLANT", "2|1|Цех|7|SHOP", "3|0|Склад|8|STORE"}},
           Case{"PLANT", {"1|0|Завод|7|PLANT", "2|1|Цех|7|SHOP"}},
           Case{"NOPE", {}},
           // Bound as a value: a quote in it is text, not SQL.
           Case{"x' or descr = 'STORE", {}},
       }) {
    Variant list;
    int32_t rcode = -5;
    kernel_->Call<&IKernel::GetResourceList>(c.start, list, rcode);
    EXPECT_EQ(rcode, static_cast<int32_t>(c.rows.size())) << c.start;
    EXPECT_EQ(Rows(list), c.rows) << c.start;
  }
}

// An empty table gives rcode 0 and no rows, not an error.
TEST_F(LookupsTest, ResourceListOfAnEmptyTreeIsEmpty) {
  Exec("delete from resources");  // on the client's session, rolled back below
  Variant list;
  int32_t rcode = -5;
  kernel_->Call<&IKernel::GetResourceList>("", list, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_TRUE(Rows(list).empty());
  kernel_->Call<&IKernel::Rollback>();
}

// 6 and 7 are each other's parent; the walk stops with -1105 and a protocol line naming ORA-01436.
TEST_F(LookupsTest, ResourceListFailsOnALoopInsteadOfWalkingForEver) {
  Variant list;
  int32_t rcode = -5;
  kernel_->Call<&IKernel::GetResourceList>("LOOP", list, rcode);
  EXPECT_EQ(rcode, -1105);
  EXPECT_TRUE(ProtocolHas("1105. SQL Не могу получить список ресурсов : ORA-01436"));
}

// Level 1 gives the top units 1 and 4, level 2 adds their children 2 and 5, level 3 adds 3 under
// 2; children follow their parent, so level 3 reads 1, 2, 3, 4, 5.
TEST_F(LookupsTest, UnitsAreListedDepthFirstToTheLevelAsked) {
  struct Case {
    int32_t level;
    std::vector<int32_t> ids;
  };
  for (const Case& c : {Case{0, {}}, Case{1, {1, 4}}, Case{2, {1, 2, 4, 5}},
                        Case{3, {1, 2, 3, 4, 5}}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::GetSortedMUList>(list, c.level, res);
    ASSERT_EQ(res, 0);
    core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    ASSERT_EQ(table.TypesCount(), 5);
    std::vector<int32_t> ids;
    for (int32_t r = 0; r < table.Count(); ++r) ids.push_back(table.GetValue(r, 0).ToInt32());
    EXPECT_EQ(ids, c.ids) << c.level;
  }
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::GetSortedMUList>(list, 2, res);
  // The columns follow the insert: id, name, pattern, parent, description.
  EXPECT_EQ(Rows(list)[1], "2|г|2|1|грамм");
}

TEST_F(LookupsTest, UnitNameIgnoresThePatternAndAnswersNotFound) {
  struct Case {
    int32_t pattern, mu_id, res;
    const char* name;
  };
  // Pattern 999 still finds unit 2, so only the id decides; an unknown id gives -202 and clears
  // the name.
  for (const Case& c : {Case{2, 2, 0, "г"}, Case{999, 2, 0, "г"}, Case{2, 99, -202, ""}}) {
    std::string name = "x";
    int32_t res = -5;
    kernel_->Call<&IKernel::DocPGetMU>(c.pattern, c.mu_id, name, res);
    EXPECT_EQ(res, c.res) << c.mu_id;
    EXPECT_EQ(name, c.name) << c.mu_id;
  }
}

TEST_F(LookupsTest, UnitListHoldsTheUnitsOfThePatternsBesideTheOneGiven) {
  struct Case {
    int32_t pattern;
    std::vector<std::string> names;
  };
  // Pattern 2 sits in the 'Масса' group with pattern 3, so units 1 and 2 (pattern 2) and 3 and 5
  // (pattern 3) qualify; their names кг, г, мг, кг come back with кг once. Pattern 4's top-level
  // sibling is the group itself (code 1), which no unit uses, hence "м" alone.
  for (const Case& c : {Case{2, {"г", "кг", "мг"}}, Case{4, {"м"}}, Case{99, {}}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocPGetMUList>(c.pattern, list, res);
    EXPECT_EQ(res, 0);
    std::vector<std::string> names = Rows(list);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern;
  }
}

TEST_F(LookupsTest, VocabularyListIsSortedByName) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocPGetVocabsList>(list, res);
  EXPECT_EQ(res, 0);
  const std::vector<std::string> rows = Rows(list);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  // Rows are name|second cell; Pub_Pattern's second cell is empty.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Pub_Pattern|"), rows.end());
}

// Only tables with a one-column primary key count: the pair (composite key), the none (no key) and
// kernel$hidden ("$" in the name) stay out. Names are upper-cased and paired with the table
// comment.
TEST_F(LookupsTest, TablesWithOneKeyColumnAreListedUpperCaseWithComments) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocPGetAllTablesList>(list, res);
  EXPECT_EQ(res, 0);
  const std::vector<std::string> rows = Rows(list);
  std::vector<std::string> names;
  for (const std::string& row : rows) names.push_back(row.substr(0, row.find('|')));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));  // by bytes, as Oracle sorts
  auto listed = [&](const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_TRUE(listed("KERNEL_LOOKUP_PLAIN|Простая"));
  EXPECT_TRUE(listed("VOCABS|Значения словарей"));
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find("KERNEL_LOOKUP_PAIR"), std::string::npos);
    EXPECT_EQ(row.find("KERNEL_LOOKUP_NONE"), std::string::npos);
    EXPECT_EQ(row.find('$'), std::string::npos) << row;
    // No row may start with "|", that is, have an empty table name.
    EXPECT_NE(row.find('|'), 0u) << row;
  }
  // Only the schema's own tables: none of orafce's or the packages' schemas.
  EXPECT_FALSE(listed("DUAL|"));
}

TEST_F(LookupsTest, TableFieldsMarkTheKeyColumn) {
  struct Case {
    const char* table;
    std::vector<std::string> rows;
  };
  // Rows are column|comment|key mark: ID is marked P, NOTE has neither comment nor mark, and x$col
  // is left out. An unknown table answers res 0 with no rows.
  for (const Case& c : {Case{"KERNEL_LOOKUP_PLAIN", {"ID|Ключ|P", "NOTE||"}},
                        Case{"NOPE", {}}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocPGetTableFieldsList>(c.table, list, res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(Rows(list), c.rows) << c.table;
  }
}

TEST_F(LookupsTest, KindInfoAnswersTheNamesOfADocumentKindOnly) {
  struct Case {
    int32_t id, res;
    const char* name;
    const char* system_name;
  };
  // Only entries of vocabulary 904 count: 20111 of vocabulary 907 and an unknown id both give -202
  // and clear both names.
  for (const Case& c : {Case{kResourceKind, 0, "Ресурс", "RESOURCE$"},
                        Case{kOtherKind, 0, "Письмо", "LETTER"},
                        Case{kPatternEntry, -202, "", ""},  // an entry of another vocabulary
                        Case{99999, -202, "", ""}}) {
    std::string name = "x", system_name = "x";
    int32_t res = -5;
    kernel_->Call<&IKernel::DocCGetKindInfo>(c.id, name, system_name, res);
    EXPECT_EQ(res, c.res) << c.id;
    EXPECT_EQ(name, c.name) << c.id;
    EXPECT_EQ(system_name, c.system_name) << c.id;
  }
}

TEST_F(LookupsTest, ResourcePathComesFromThePackage) {
  std::string display;
  int32_t res = -5;
  // The path runs from the root down to SHOP's resource, names joined by "/".
  kernel_->Call<&IKernel::GetResTreeMaskedDisplayValue>("SHOP", "", 1, display, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(display, "Корень/Завод/Цех");
}

TEST_F(LookupsTest, LookupsBeforeRegistrationAnswerNotRegistered) {
  // A stub that never logged in gets -202 from each lookup before any list is built.
  std::unique_ptr<remote::TKernelStub> fresh = server_.NewKernel();
  Variant list;
  int32_t res = -5;
  fresh->Call<&IKernel::DocPGetVocabsList>(list, res);
  EXPECT_EQ(res, -202);
  fresh->Call<&IKernel::GetResourceList>("", list, res);
  EXPECT_EQ(res, -202);
  fresh->Call<&IKernel::GetSortedMUList>(list, 1, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
