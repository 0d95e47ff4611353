// Permission owners, the access lists of query documents and the copies of permissions, as a
// registered client sees them over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/orb/stub.h"
#include "server/kernel/tests/folder_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using namespace testing;  // the fixture's ids

constexpr int32_t kQueryDocument = 23351;

class QueryPermissionsTest : public FolderTest {
 protected:
  // The committed permission rows of a document as "ct|role|allow|deny|type|effective"
  // (0 for a NULL id, nothing for a NULL effective), contacts first.
  static std::string Permissions(int32_t document = kQueryDocument) {
    return Run("select coalesce(string_agg(concat_ws('|', coalesce(ct_item_id, 0),"
               " coalesce(userrole_id, 0), allow, deny, perm_type, effective), ','"
               " order by ct_item_id, userrole_id), '') from doc_permissions"
               " where document_id = " + std::to_string(document));
  }
  // A role's committed modifiers as "document|folder|allow|deny".
  static std::string RoleModifiers(int32_t role) {
    return Run("select coalesce(string_agg(concat_ws('|', coalesce(document_id, 0),"
               " coalesce(docfolder_id, 0), allow, deny), ',' order by document_id, docfolder_id,"
               " allow, deny), '') from doc_permissions where ct_item_id is null"
               " and userrole_id = " + std::to_string(role));
  }
  // Committed kind permissions as "kind|status|property|role|permission".
  static std::string KindPermissions(const std::string& where) {
    return Run("select coalesce(string_agg(concat_ws('|', dockind_id,"
               " coalesce(doceventkind_id, 0), docprop_id, userrole_id, permission), ','"
               " order by doceventkind_id nulls first, userrole_id), '')"
               " from doc_formz_permissions where " + where);
  }
  int32_t Set(const Variant& users, const Variant& roles) {
    int32_t res = -5;
    kernel_->Call<&IKernel::SetPermQuery>(kQueryDocument, users, roles, res);
    return res;
  }
  void SetInitialPermissions() {
    Run("delete from doc_permissions where document_id = " + std::to_string(kQueryDocument));
    Run("insert into doc_permissions (document_id, ct_item_id, userrole_id, allow) values"
        " (23351, 1002, null, 1), (23351, null, 23011, 2)");
  }
};

TEST_F(QueryPermissionsTest, OwnersLevelShowsGroupsAsDepartmentsAndLeavesAnswer202) {
  // Id, kind (5 as 2), name, whether an owner lies below; other kinds are left out.
  struct Case {
    int32_t parent, result;
    std::vector<std::string> rows;
  } cases[] = {
      {23111, 0, {"23112|1|Отдел|1", "23113|2|Группа|1"}},
      {23112, 0, {"23114|3|Сотрудник|0"}},
      {23114, -202, {}},
  };
  for (const Case& c : cases) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::GetPermOwnersLevel>(c.parent, list, res);
    EXPECT_EQ(res, c.result) << c.parent;
    if (res == 0) {
      EXPECT_EQ(Rows(list), c.rows) << c.parent;
    } else {
      EXPECT_TRUE(list.IsEmpty()) << c.parent;
    }
  }
}

TEST_F(QueryPermissionsTest, SetThenGetRoundTripsUsersAndRoles) {
  SetInitialPermissions();
  ASSERT_EQ(Set(PermissionList({{1002, 5}, {kOtherUser, 1}}), PermissionList({{kOtherRole, 7}})),
            0);
  EXPECT_EQ(Permissions(), "1002|0|5|0|0|5,23101|0|1|0|0|1,0|23011|7|0|0|7");

  Variant users, roles;
  int32_t res = -5;
  kernel_->Call<&IKernel::GetPermQuery>(kQueryDocument, users, roles, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Rows(users), (std::vector<std::string>{"1002|5", "23101|1"}));
  EXPECT_EQ(Rows(roles), (std::vector<std::string>{"23011|7"}));
}

TEST_F(QueryPermissionsTest, TwoEmptyListsDeleteEveryPermissionRow) {
  for (const Variant& empty : {PermissionList({}), Variant()}) {
    SetInitialPermissions();
    EXPECT_EQ(Set(empty, empty), 0);
    EXPECT_EQ(Permissions(), "");
  }
}

TEST_F(QueryPermissionsTest, FailedSetLeavesEarlierPermissionsAndOtherPendingWork) {
  SetInitialPermissions();
  // The client's other work, pending on the shared session.
  ASSERT_EQ(Exec("Kernel", "insert into doc_permissions (document_id, ct_item_id, allow)"
                           " values (23343, 1002, 9)"),
            "");
  // The second user is no number: its insert fails after the deletion and the first insert.
  // The error quotes it, escaped: it cannot start a line of its own.
  EXPECT_EQ(Set(PermissionList({{Variant("1002"), 5}, {Variant("x\nЛожная строка"), 1}}),
                PermissionList({})),
            -201);
  EXPECT_TRUE(ProtocolHas("Ошибка при изменении доступа к фильтрам : "));
  for (const std::string& line : LogLines(ProtocolFile(server_.Db(), usernum_))) {
    EXPECT_FALSE(line.starts_with("|Ложная")) << line;
  }

  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Permissions(), "1002|0|1|0|0,0|23011|2|0|0");  // effective NULL
  EXPECT_EQ(Permissions(23343), "1002|0|9|0|0");
  EXPECT_EQ(Run("select count(*) from user_log_events"
                " where action_name = 'Ошибка при изменении доступа к фильтрам'"),
            "1");
  Run("delete from doc_permissions where document_id = 23343");
}

TEST_F(QueryPermissionsTest, GetPermQueryFailureFailsTheCall) {
  // A permission whose bits no integer cell holds, made by the schema's owner (the client's SQL
  // may change no table's shape) and taken back at the end.
  SetInitialPermissions();
  const auto reshape = [](const std::string& steps) {
    Run("do $$ begin perform set_config('lock_timeout', '2s', true); " + steps + " end $$");
  };
  reshape("alter table doc_permissions alter column allow type bigint;"
          " update doc_permissions set allow = 4294967296"
          " where document_id = 23351 and ct_item_id = 1002;");
  Variant users, roles;
  int32_t res = -5;
  EXPECT_EQ(kernel_->Call<&IKernel::GetPermQuery>(kQueryDocument, users, roles, res),
            orb::kStubFailure);
  EXPECT_EQ(res, -5);
  reshape("update doc_permissions set allow = 0 where allow > 2147483647;"
          " alter table doc_permissions alter column allow type integer;");
}

TEST_F(QueryPermissionsTest, CopiesReplaceTheTargetsPermissionsAndCommit) {
  int32_t res = -5;
  kernel_->Call<&IKernel::CopyPropPermissions>(23501, 23502, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(KindPermissions("docprop_id = 23502"), "23001|0|23502|847|3,23001|3853|23502|23011|1");

  kernel_->Call<&IKernel::CopyStatPermissions>(3854, 3856, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(KindPermissions("doceventkind_id = 3856"), "23002|3856|23511|847|5");

  kernel_->Call<&IKernel::CopyRolePermissions>(kAdminRole, kSpareRole, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(RoleModifiers(kSpareRole), RoleModifiers(kAdminRole));
  EXPECT_NE(RoleModifiers(kSpareRole), "");
}

TEST_F(QueryPermissionsTest, FailedCopiesAnswer201WithTheirProtocolLines) {
  int32_t res = -5;
  kernel_->Call<&IKernel::CopyPropPermissions>(23501, 999999, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("Ошибка при копировании прав проперти:ORA-20016"));

  kernel_->Call<&IKernel::CopyRolePermissions>(kAdminRole, 999999, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("7703. SQL ошибка при копировании прав роли: ORA-20015"));
  EXPECT_EQ(RoleModifiers(999999), "");
}

}  // namespace
}  // namespace talvex::kernel
