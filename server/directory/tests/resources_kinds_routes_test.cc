// Parameter kinds, the clean-up of nameless parameters and the routes of processes through the
// resources object, over IIOP, with the kernel's commit and rollback showing what stays
// pending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/process_model_fixture.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

class ResourceKindsRoutesTest : public ProcessModelTest {
 protected:
  // Ordered by enterprise group and then by class id, so a new kind of group 6 comes after 441.
  static std::string Kinds() {
    return Committed("select class_id || ':' || enterprise_group_id || ':' || descr"
                     " from parameter_kind order by enterprise_group_id, class_id");
  }
  static std::string KindParameters() {
    return Committed("select param_id::text from allparameters where parameter_kind = 441"
                     " order by param_id");
  }
  static std::string Route(int process) {
    return Committed("select nextprocess_id::text from process_trace where process_id = " +
                     std::to_string(process) + " order by nextprocess_id");
  }
  // The 8823 check runs inside the helper, so a wrong answer marks the calling test.
  Rows_ TraceList(int32_t zone, int32_t process) {
    Variant list;
    int32_t res = -5;
    resources_->Call<&IResources::GetTraceProcesses>(zone, process, list, res);
    EXPECT_EQ(res, 8823);
    return Rows(list);
  }
};

TEST_F(ResourceKindsRoutesTest, AKindIsInsertedIntoTheResourcesGroupPendingUntilACommit) {
  int32_t id = 0;
  int32_t res = -5;
  // The kind takes the enterprise group of resource 431 (group 5). The 433 case below shows that
  // group 6 is taken just the same.
  resources_->Call<&IResources::InsertParamKind>(431, "Новые", id, res);
  EXPECT_EQ(res, 1129);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Kinds(), "441:5:Печные");
  Rollback();
  EXPECT_EQ(Kinds(), "441:5:Печные");

  resources_->Call<&IResources::InsertParamKind>(433, "Ковшовые", id, res);
  EXPECT_EQ(res, 1129);
  Commit();
  EXPECT_EQ(Kinds(), "441:5:Печные," + std::to_string(id) + ":6:Ковшовые");

  int32_t untouched = 0;
  resources_->Call<&IResources::InsertParamKind>(9999, "Ничья", untouched, res);
  EXPECT_EQ(res, -1129);
  // Resource 9999 finds no row (ORA-01403). The call answers -1129 and leaves the id as sent.
  EXPECT_EQ(untouched, 0);
  EXPECT_TRUE(ProtocolHas("Ошибка вставки групп ресурсов (parameter_kind) : ORA-01403"));
}

TEST_F(ResourceKindsRoutesTest, AKindLosesItsUnusedParametersAndGoesOnceNoneIsInUse) {
  int32_t res = -5;
  // Only the kind's parameters that are not in use go, and the kind itself goes only once none
  // remain. The deletion stays pending until a commit.
  resources_->Call<&IResources::DeleteParmKind>(441, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(KindParameters(), "4401,4402");  // pending
  Rollback();
  EXPECT_EQ(KindParameters(), "4401,4402");

  resources_->Call<&IResources::DeleteParmKind>(441, res);
  Commit();
  EXPECT_EQ(KindParameters(), "4402");  // in use
  EXPECT_EQ(Kinds(), "441:5:Печные");

  // inuse -1 counts as not in use here, like 0, while 2 kept 4402 before.
  Prepare({"update allparameters set inuse = -1 where param_id = 4402"});
  resources_->Call<&IResources::DeleteParmKind>(441, res);
  EXPECT_EQ(res, 0);
  Commit();
  EXPECT_EQ(KindParameters(), "");
  EXPECT_EQ(Kinds(), "");
}

TEST_F(ResourceKindsRoutesTest, NamelessParametersAreDeletedWithTheirLinks) {
  // 4501 has a null name and is in use; 4502 has an empty name. Both are cleared, together with
  // 4501's process link and role.
  Prepare({"insert into allparameters (param_id, name, inuse, code_name, mu_id) values"
           " (4501, null, 2, 'BLANK1', 410), (4502, '', 0, 'BLANK2', 410)",
           "insert into processes_parameters (process_id, param_id) values (411, 4501)",
           "insert into roles_parameter (param_id, role_code, canedit) values (4501, 10, 1)"});
  int32_t res = -5;
  resources_->Call<&IResources::ClearBlankParams>(res);
  // The call answers 1131, and its deletions are already committed when Committed reads them.
  EXPECT_EQ(res, 1131);
  EXPECT_EQ(Committed("select param_id::text from allparameters where param_id >= 4500"), "");
  EXPECT_EQ(Committed("select count(*)::text from roles_parameter where param_id = 4501"), "0");
  EXPECT_EQ(Committed("select param_id::text from processes_parameters order by param_id"),
            "4101,4102,4103");
}

TEST_F(ResourceKindsRoutesTest, ARouteIsListedAndReplacedPendingUntilACommit) {
  // The third cell is the process id when it follows 411, and 0 otherwise, including 411 itself.
  EXPECT_EQ(TraceList(401, 411),
            (Rows_{"411|Плавка|0", "412|Заливка|412", "413|Охлаждение|413"}));

  int32_t res = -5;
  // The route of 411 is replaced by 413 alone, so 412's cell drops to 0. Route still shows the
  // committed "412,413".
  resources_->Call<&IResources::UpdateProcTrace>(411, Ids({413}), res);
  EXPECT_EQ(res, 8824);
  EXPECT_EQ(Route(411), "412,413");  // pending
  EXPECT_EQ(TraceList(401, 411),
            (Rows_{"411|Плавка|0", "412|Заливка|0", "413|Охлаждение|413"}));
  Rollback();
  EXPECT_EQ(TraceList(401, 411),
            (Rows_{"411|Плавка|0", "412|Заливка|412", "413|Охлаждение|413"}));

  resources_->Call<&IResources::UpdateProcTrace>(411, Ids({413}), res);
  Commit();
  EXPECT_EQ(Route(411), "413");
  // An empty list clears 412's route and still answers 8824.
  resources_->Call<&IResources::UpdateProcTrace>(412, Ids({}), res);
  EXPECT_EQ(res, 8824);
  Commit();
  EXPECT_EQ(Route(412), "");

  // The first failure ends the call, what ran before stays pending.
  resources_->Call<&IResources::UpdateProcTrace>(413, Ids({411, 9999, 412}), res);
  EXPECT_EQ(res, -8824);
  EXPECT_TRUE(ProtocolHas("Ошибка обновления маршрута : ORA-02291"));
  Commit();
  // 411 was inserted, 9999 failed, and 412 was never tried; the commit keeps the 411 row.
  EXPECT_EQ(Route(413), "411");
}

}  // namespace
}  // namespace talvex::directory::testing
