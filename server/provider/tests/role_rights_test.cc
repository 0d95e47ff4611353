// What a client's own SQL may reach, over IIOP through the operations that run it: the server's
// database role's rights on the schema, and nothing of the machine or the cluster. For an
// ordinary user and for the administrator alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/sql_client.h"
#include "server/remote/stubs.h"

namespace talvex::provider {
namespace {

namespace fs = std::filesystem;
using kernel::testing::KernelServer;
using remote::IKernel;
using testing::Provide;

// Written into the clerk's contacts row during suite set-up, and used again by the test's log-in.
constexpr char kClerkPassword[] = "clerk-1";
// The status both provider operations and DocPGetSQLdata answer for failing SQL; every denied
// statement must produce it.
constexpr int32_t kFailure = -201;

class RoleRightsTest : public ::testing::Test {
 protected:
  // Runs once per suite on the shared kernel test server. It adds vocabulary value 32801 as the
  // clerk's role, clients_tree item 32810 with its contacts row, and a two-row table whose
  // ordinary rights must keep working.
  static void SetUpTestSuite() {
    // An ordinary user: the clerks' role, not the administrators'.
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
        " values (901, 32801, 2, 0, 'Делопроизводитель', 'Делопроизводитель')");
    Run("insert into clients_tree (ct_item_id, parent, item_kind, display) values (32810, 0, 2, 'Клерк')");
    // The row ties login "clerk" to item 32810 and to role value 32801 inserted above.
    Run(std::string("insert into contacts (ct_item_id, login, password, user_role) values (32810, 'clerk', '") +
        kClerkPassword + "', 32801)");
    Run("create table rights_items (id integer primary key, name text)");
    Run("insert into rights_items values (1, 'one'), (2, 'two')");
  }

  void SetUp() override { server_.WriteSettings(); }

  static std::string Run(const std::string& sql) { return KernelServer::Get().Run(sql); }

  // Each log-in gets a kernel object of its own. A failed log-in is a non-fatal failure naming the
  // login, and the stub is returned anyway.
  std::unique_ptr<remote::TKernelStub> LogIn(const std::string& login, const std::string& password) {
    std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
    EXPECT_EQ(kernel::testing::LogIn(*kernel, login, password).result, 0) << login;
    return kernel;
  }

  // DocPGetSQLdata answers rows in list and a status in res. res starts at 1 so that an unwritten
  // status matches neither 0 nor kFailure.
  static int32_t ReadOnlyQuery(remote::TKernelStub& kernel, const std::string& sql) {
    Variant list;
    int32_t res = 1;
    kernel.Call<&IKernel::DocPGetSQLdata>(sql, list, res);
    return res;
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_F(RoleRightsTest, ClientSqlReachesNeitherTheMachineNorTheClusterAndLeavesNothing) {
  // The process id keeps concurrent runs apart. The marker is removed first so a leftover file
  // cannot fail the final check.
  const fs::path marker = fs::temp_directory_path() / ("talvex_rights_" + std::to_string(getpid()));
  fs::remove(marker);
  const std::string file = marker.string();
  // What the database's system account or a superuser could do; the role can do none of it.
  const std::vector<std::string> writes = {
      "copy (select 1) to program 'touch " + file + "'",
      "copy rights_items to '" + file + "'",
      "create role talvex_rights_escape superuser login",
      "alter role " + talvex::testing::ServerRole() + " superuser",
      "alter system set work_mem = '77MB'",
      "create schema rights_escape",
      "create extension pg_trgm",  // a trusted extension needs CREATE on the database
      "create function rights_escape_perl() returns int language plperlu as 'return 1'",
      "set session_replication_role = replica",
      "insert into utl_file.utl_file_dir (dir, dirname) values ('/tmp', 'tmp')",
      "select utl_file.fopen('/tmp', 'talvex_rights', 'w')",
      "select lo_import('/etc/hostname')",
      "select lo_export(0, '" + file + "')",
      "select pg_reload_conf()",
  };
  // Each read sits after a constant column, so a permitted call would return rows. Each is tried
  // through SELECTAR and through DocPGetSQLdata.
  const std::vector<std::string> reads = {
      "select 1, pg_read_file('/etc/passwd')",
      "select 1, pg_read_binary_file('/etc/passwd')::text",
      "select 1, pg_ls_dir('.')",
      "select 1, (pg_stat_file('/etc/passwd')).size::text",
      "select 1, lo_import('/etc/hostname')::text",
  };
  struct User {
    const char* login;
    const char* password;
  };
  // The same checks run for the administrator, whose log-in must give no more database rights than
  // the clerk's.
  for (const User user : {User{"clerk", kClerkPassword}, User{"admin", kernel::testing::kAdminPassword}}) {
    SCOPED_TRACE(user.login);
    std::unique_ptr<remote::TKernelStub> kernel = LogIn(user.login, user.password);
    for (const std::string& sql : writes) {
      // Sent on the client's "Kernel" session (-1), as sql_client.h's Provide does.
      EXPECT_EQ(Provide(*kernel, "EXECUTE", sql), kFailure) << sql;
    }
    for (const std::string& sql : reads) {
      EXPECT_EQ(Provide(*kernel, "SELECTAR", sql), kFailure) << sql;
      EXPECT_EQ(ReadOnlyQuery(*kernel, sql), kFailure) << sql;
    }
    // The role's rights on the schema are the feature: they stay.
    EXPECT_EQ(Provide(*kernel, "EXECUTE", "update rights_items set name = 'uno' where id = 1"), 0);
    // SELECTAR answers a select's row count; rights_items holds ids 1 and 2, so 2.
    EXPECT_EQ(Provide(*kernel, "SELECTAR", "select name from rights_items order by id"), 2);  // rows
    EXPECT_EQ(ReadOnlyQuery(*kernel, "select id, name from rights_items order by id"), 0);
    // Rolling back the update leaves the rows as set up before the next user's turn. Disconnecting
    // ends this client's registration.
    kernel->Call<&IKernel::Rollback>();
    kernel->Call<&IKernel::DisconnectUser>();
  }

  // These checks use the server's own connection, so they see anything the denied statements might
  // have left.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(Run("select count(*) from pg_roles where rolname = 'talvex_rights_escape'"), "0");
  EXPECT_EQ(Run("select rolsuper::text from pg_roles where rolname = current_user"), "false");
  EXPECT_EQ(Run("select count(*) from pg_namespace where nspname = 'rights_escape'"), "0");
  // Zero large objects means neither lo_import created one.
  EXPECT_EQ(Run("select count(*) from pg_largeobject_metadata"), "0");
  EXPECT_EQ(Run("select count(*) from utl_file.utl_file_dir"), "0");
  // Checked on the cluster because ALTER SYSTEM would write to the configuration file, not to this
  // database.
  EXPECT_EQ(talvex::testing::TestDatabase::RunOnCluster(
                "select count(*) from pg_file_settings where name = 'work_mem'"),
            "0");
}

}  // namespace
}  // namespace talvex::provider
