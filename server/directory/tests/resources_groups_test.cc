// The resource groups of processes and the roles of processes and parameters through the
// resources object, over IIOP.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/directory/tests/process_model_fixture.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

class ResourceGroupsTest : public ProcessModelTest {
 protected:
  // Reads the committed members of a group in rs_id order, for example "430,433".
  static std::string GroupResources(int pg_id) {
    return Committed("select rs_id::text from group_resources where pg_id = " +
                     std::to_string(pg_id) + " order by rs_id");
  }
};

TEST_F(ResourceGroupsTest, GroupsOfAProcessAreListedByTheEnterpriseGroupOfTheirResources) {
  Variant data;
  int32_t res = -5;
  // GetResList answers 8886. Enterprise group 5 selects group 421 because its resources 431 and
  // 432 are in group 5; group 6 selects 422, and process 412 has no groups at all.
  resources_->Call<&IResources::GetResList>(data, 411, 5, res);
  EXPECT_EQ(res, 8886);
  EXPECT_EQ(Rows(data), Rows_{"421|Печи|Печь 1, Печь 2"});
  resources_->Call<&IResources::GetResList>(data, 411, 6, res);
  EXPECT_EQ(res, 8886);
  EXPECT_EQ(Rows(data), Rows_{"422|Ковши|Ковш"});
  resources_->Call<&IResources::GetResList>(data, 412, 5, res);
  EXPECT_EQ(res, 8886);
  EXPECT_TRUE(Rows(data).empty());
}

TEST_F(ResourceGroupsTest, AGroupIsInsertedAndItsResourcesReplaced) {
  int32_t pg_id = 0;
  int32_t res = -5;
  // The new group is at once visible to Committed, so this call commits its own insert.
  resources_->Call<&IResources::InsertResourse>(412, "Краны", pg_id, res);
  EXPECT_EQ(res, 8888);
  ASSERT_GT(pg_id, 0);
  EXPECT_EQ(Committed("select process_id || ':' || descr from process_groupresources"
                      " where pg_id = " + std::to_string(pg_id)),
            "412:Краны");
  int32_t untouched = 0;
  // Process 9999 does not exist, so the insert is refused (ORA-02291). The call answers -8888 and
  // leaves the id as the client sent it.
  resources_->Call<&IResources::InsertResourse>(9999, "Без процесса", untouched, res);
  EXPECT_EQ(res, -8888);
  EXPECT_EQ(untouched, 0);
  EXPECT_TRUE(ProtocolHas(
      "Ошибка сохранения модификаций групп ресурсов. Ошибка вставки : ORA-02291"));

  // The call replaces the members: the old 431 and 432 go, and 433 and 430 come in. They read back
  // in rs_id order.
  resources_->Call<&IResources::SaveRealGroupRes>(421, Ids({433, 430}), res);
  EXPECT_EQ(res, 8887);
  EXPECT_EQ(GroupResources(421), "430,433");
  // An empty list clears the group and still answers 8887.
  resources_->Call<&IResources::SaveRealGroupRes>(421, Ids({}), res);
  EXPECT_EQ(res, 8887);
  EXPECT_EQ(GroupResources(421), "");

  // The first failure ends the call; the deletion and the rows before it stay.
  resources_->Call<&IResources::SaveRealGroupRes>(422, Ids({431, 9999, 432}), res);
  EXPECT_EQ(res, -8887);
  EXPECT_TRUE(ProtocolHas("Ошибка сохранения фактических ресурсов группы ресурсов : ORA-02291"));
  // The old member 433 was deleted and 431 inserted; then 9999 failed, so 432 was never tried.
  EXPECT_EQ(GroupResources(422), "431");
  // A list that is no packed table changes nothing.
  resources_->Call<&IResources::SaveRealGroupRes>(422, Variant(), res);
  // Both the answer and the kept row 431 show that the rejected list deleted nothing.
  EXPECT_EQ(res, -8887);
  EXPECT_EQ(GroupResources(422), "431");
}

TEST_F(ResourceGroupsTest, GroupParametersWithAUnitAreLoaded) {
  Variant data;
  int32_t res = -5;
  // res is 1 with the one row and 0 with none. "градус" comes from unit 410, and the empty cell is
  // the null descr of 4201.
  resources_->Call<&IResources::LoadResParams>(421, data, res);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(Rows(data), Rows_{"4201|410|градус|Мощность||0|1|0|4|POWER"});
  resources_->Call<&IResources::LoadResParams>(422, data, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(Rows(data).empty());
}

TEST_F(ResourceGroupsTest, RolesOfAParameterOrAProcessAndNoneForAnyOtherCase) {
  struct Case {
    int32_t id;
    char rolecase;
    int columns;
    Rows_ rows;
  };
  // 'a' gives a parameter's roles with canedit as two columns, and 'r' gives a process's roles as
  // one. Any other letter, even uppercase 'A', gives an empty one-integer-column table. Every case
  // answers 88815.
  const std::vector<Case> cases = {
      {4101, 'a', 2, {"10|1", "30|0"}},
      {411, 'r', 1, {"10", "20"}},
      {411, 'x', 1, {}},
      {4101, 'A', 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.rolecase));
    Variant data;
    int32_t res = -5;
    resources_->Call<&IResources::GetRoles>(c.id, c.rolecase, data, res);
    EXPECT_EQ(res, 88815);
    // The answer is decoded again to check its column count and first column type, which an empty
    // table still carries.
    const core::TAnyArray table =
        core::TAnyArray::CreateFromVariant(data, true, core::NullAware::kOn);
    EXPECT_EQ(table.TypesCount(), c.columns);
    EXPECT_EQ(table.Types(0), core::akInteger);
    EXPECT_EQ(Rows(data), c.rows);
  }
}

TEST_F(ResourceGroupsTest, RoleChangesCommitAndAFailingOneAnswersItsCodeAndLine) {
  const auto roles = [] {
    // The p and a prefixes keep the two tables apart, and order by 1 sorts the combined text.
    return Committed("select 'p' || process_id || ':' || role_code from roles_process"
                     " union all select 'a' || param_id || ':' || role_code || ':' || canedit"
                     " from roles_parameter order by 1");
  };
  const remote::TResourcesStub& r = *resources_;
  using Change = std::function<void(int32_t&)>;
  // Trace: 411 gains role 30 and 4103 gains role 40 (may edit). 411's role 10 becomes 11 and
  // 4101's role 30 becomes 31. The next call takes the role before the parameter and sets 31 on
  // 4101 to edit. 411 loses role 20 and 4101 loses role 10. That gives the result below.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"InsertProcessRole",
       [&](int32_t& res) { r.Call<&IResources::InsertProcessRole>(411, 30, res); }},
      {"InsertParamRole",
       [&](int32_t& res) { r.Call<&IResources::InsertParamRole>(4103, 40, 1, res); }},
      {"UpdateProcessRole",
       [&](int32_t& res) { r.Call<&IResources::UpdateProcessRole>(411, 10, 11, res); }},
      {"UpdateParamRole",
       [&](int32_t& res) { r.Call<&IResources::UpdateParamRole>(4101, 30, 31, res); }},
      {"UpdateParamCanEditRole",
       [&](int32_t& res) { r.Call<&IResources::UpdateParamCanEditRole>(31, 4101, 1, res); }},
      {"DeleteProcessRole",
       [&](int32_t& res) { r.Call<&IResources::DeleteProcessRole>(411, 20, res); }},
      {"DeleteParamRole",
       [&](int32_t& res) { r.Call<&IResources::DeleteParamRole>(4101, 10, res); }},
  };
  for (const auto& [what, change] : changes) {
    int32_t res = -5;
    change(res);
    EXPECT_EQ(res, 0) << what;
  }
  EXPECT_EQ(roles(), "a4101:31:1,a4103:40:1,p411:11,p411:30");

  struct Failing {
    const char* what;
    Change change;
    int32_t status;
    const char* line;
  };
  // These rely on the changes above: 411 already has role 30, and renaming 11 into 30 would
  // duplicate it. Each operation answers a code of its own.
  const std::vector<Failing> failing = {
      {"a role the process has", [&](int32_t& res) {
         r.Call<&IResources::InsertProcessRole>(411, 30, res);
       }, -88816, "Ошибка добавления новой роли для процесса. : ORA-00001"},
      {"a parameter that is none", [&](int32_t& res) {
         r.Call<&IResources::InsertParamRole>(9999, 10, 0, res);
       }, -88817, "Ошибка добавления новой роли для параметра. : ORA-02291"},
      {"into a role the process has", [&](int32_t& res) {
         r.Call<&IResources::UpdateProcessRole>(411, 11, 30, res);
       }, -88818, "Ошибка изменения роли для процесса : ORA-00001"},
  };
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.what);
    int32_t res = -5;
    f.change(res);
    EXPECT_EQ(res, f.status);
    EXPECT_TRUE(ProtocolHas(f.line));
  }
  // All the failed calls left the committed roles as they were.
  EXPECT_EQ(roles(), "a4101:31:1,a4103:40:1,p411:11,p411:30");
}

}  // namespace
}  // namespace talvex::directory::testing
