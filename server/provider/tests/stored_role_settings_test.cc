// Settings an ordinary user's client SQL stores for the server's database role (ALTER ROLE
// CURRENT_USER ... SET, which PostgreSQL lets every role do) reach no other user's session,
// over IIOP: the next log-on clears them, says so in the server log, and connects anew.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_database.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/sql_client.h"
#include "server/remote/stubs.h"

namespace talvex::provider {
namespace {

using kernel::testing::KernelServer;
using remote::IKernel;

constexpr char kClerkLogin[] = "settings_clerk";
constexpr char kClerkPassword[] = "settings-1";
constexpr int32_t kFailure = -201;

class StoredRoleSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
        " values (901, 32871, 4, 0, 'Наблюдатель', 'Наблюдатель') on conflict do nothing");
    Run("insert into clients_tree (ct_item_id, parent, item_kind, display) values (32870, 0, 2, 'Клерк')");
    Run(std::string("insert into contacts (ct_item_id, login, password, user_role) values (32870, '") +
        kClerkLogin + "', '" + kClerkPassword + "', 32871)");
  }

  void SetUp() override { server_.WriteSettings(); }

  static std::string Run(const std::string& sql) { return KernelServer::Get().Run(sql); }

  // Provider_Generic on the client's session `number` (-1: "Kernel"): its status.
  static int32_t ProvideOn(remote::TKernelStub& kernel, int32_t number, const std::string& word,
                           const std::string& sql) {
    Variant out, out1;
    int32_t rcode = 1;
    kernel.Call<&IKernel::Provider_Generic>(testing::Request(word, sql), out, Variant(), out1, number, rcode);
    return rcode;
  }

  // What is stored for the role that the role itself could have set (the superuser's own,
  // temp_file_limit, stays).
  static std::string StoredForTheRole() {
    return Run("select count(*) from pg_db_role_setting s cross join unnest(s.setconfig) c(item)"
               " join pg_settings p on p.name = lower(split_part(c.item, '=', 1))"
               " where p.context = 'user' and s.setrole = '" +
               talvex::testing::ServerRole() + "'::regrole");
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_F(StoredRoleSettingsTest, ANewNumberedSessionOfAnotherUserNeverSeesThem) {
  testing::SqlClient clerk = testing::LogInClient(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  // Kept to this suite's database: the role is the whole cluster's, which other suites share
  // while this one runs. A setting for every database is cleared the same way (the access
  // layer's suite).
  const std::string alter = "alter role current_user in database " + Run("select current_database()");
  const std::size_t log_from = server_.LogSize();
  for (const std::string setting : {" set work_mem = '64kB'", " set exit_on_error = on"}) {
    EXPECT_EQ(ProvideOn(*clerk.kernel, -1, "EXECUTE", alter + setting), 0) << setting;
  }
  clerk.kernel->Call<&IKernel::Commit>();

  testing::SqlClient admin = testing::LogInClient("admin", kernel::testing::kAdminPassword);
  ASSERT_EQ(admin.result, 0);
  int32_t number = -1;
  admin.kernel->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_GT(number, 0);
  // A select answers a status of 0 or more, a failing one kFailure.
  const auto holds = [&](const std::string& condition) {
    return ProvideOn(*admin.kernel, number, "SELECT",
                     "select 1 / (case when " + condition + " then 1 else 0 end)") >= 0;
  };
  ASSERT_FALSE(holds("current_setting('work_mem') = 'no such size'"));
  EXPECT_TRUE(holds("current_setting('work_mem') <> '64kB' and current_setting('exit_on_error') = 'off'"));
  int32_t sid = -1;
  server_.Control().Call<&kernel::testing::IKernelControl::Sid>(admin.usernum, "DocFormz" + std::to_string(number),
                                                                sid);
  ASSERT_GT(sid, 0);
  EXPECT_EQ(ProvideOn(*admin.kernel, number, "SELECT", "select 1 / 0"), kFailure);
  // The error ended no backend: the session answers on the same one.
  EXPECT_TRUE(holds("pg_backend_pid() = " + std::to_string(sid)));

  EXPECT_EQ(StoredForTheRole(), "0");
  bool logged = false;
  for (const std::string& line : server_.Log(log_from)) {
    logged = logged || (line.starts_with("!|Роль " + talvex::testing::ServerRole() + " хранила свои настройки (") &&
                        line.find("work_mem=64kB") != std::string::npos &&
                        line.find("exit_on_error=on") != std::string::npos);
  }
  EXPECT_TRUE(logged);
  for (testing::SqlClient* c : {&clerk, &admin}) c->kernel->Call<&IKernel::DisconnectUser>();
}

}  // namespace
}  // namespace talvex::provider
