// The privileged steps are the server's, decided from what it holds since each login and taken
// on connections of their own: over IIOP, an ordinary user (role 10000) whose SQL, written
// by hand or stored for the administrator to read, reaches the administrator's session, the
// registrations' rows, temporary tables and session labels, gains no power by it. Stored SQL
// runs in its reader's session and can do there what that reader's client SQL could, no more;
// the administrator's own steps work on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/sql_client.h"
#include "server/remote/stubs.h"
#include "server/reports/tests/report_fixture.h"
#include "server/reports/tests/stream_reader.h"

namespace talvex::provider {
namespace {

using kernel::testing::IKernelControl;
using kernel::testing::KernelServer;
using remote::IKernel;
using remote::IReportXls;

constexpr int32_t kClerk = 32850;
constexpr char kClerkLogin[] = "roads_clerk";
constexpr char kClerkPassword[] = "roads-1";
constexpr int32_t kAdminContact = 1002;
constexpr int32_t kFailure = -201;
constexpr int32_t kNotFound = -202;

class PrivilegedRoadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] {
      reports::testing::InstallReportFixture(KernelServer::Get().Db());
      Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
          " values (901, 10000, 3, 0, 'Исполнитель', 'Исполнитель') on conflict do nothing");
      Run("insert into clients_tree (ct_item_id, parent, item_kind, display)"
          " values (32850, 0, 2, 'Клерк дорог')");
      Run(std::string("insert into contacts (ct_item_id, login, password, user_role) values (32850, '") +
          kClerkLogin + "', '" + kClerkPassword + "', 10000)");
    });
  }

  void SetUp() override { server_.WriteSettings(); }

  static std::string Run(const std::string& sql) { return KernelServer::Get().Run(sql); }

  // Logs in and answers the registration's status, logged off again (for a password's check).
  static int32_t LogInResult(const std::string& login, const std::string& password) {
    testing::SqlClient c = testing::LogInClient(login, password);
    if (c.result == 0) c.kernel->Call<&IKernel::DisconnectUser>();
    return c.result;
  }
  // Provider_Generic on the client's "Kernel" session, committed: its status.
  static int32_t ProvideCommitted(remote::TKernelStub& kernel, const std::string& word,
                                  const std::string& sql) {
    const int32_t rcode = testing::Provide(kernel, word, sql);
    kernel.Call<&IKernel::Commit>();
    return rcode;
  }

  int32_t Backend(int32_t usernum, const std::string& purpose) {
    int32_t sid = -1;
    server_.Control().Call<&IKernelControl::Sid>(usernum, purpose, sid);
    return sid;
  }
  static bool Alive(int32_t pid) {
    return Run("select count(*) from pg_stat_activity where pid = " + std::to_string(pid)) == "1";
  }
  // Whether the backend is gone within a bound (it leaves a moment after it was told to).
  static bool Ended(int32_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !Alive(pid);
  }
  static int32_t DropUserSession(remote::TKernelStub& kernel, int32_t pid) {
    int32_t rcode = 1;
    kernel.Call<&IKernel::DropUserSession>(pid, rcode);
    return rcode;
  }
  static int32_t DropUser(remote::TKernelStub& kernel, const std::string& action) {
    int32_t res = 1;
    kernel.Call<&IKernel::DropUser>(action, res);
    return res;
  }
  static std::string UlogOf(int32_t usernum) {
    return Run("select max(ulog_id) from user_log where usernum = " + std::to_string(usernum));
  }
  static std::string Identities() {
    return Run("select string_agg(c.ct_item_id || ':' || coalesce(c.login, '') || ':' ||"
               " coalesce(c.user_role::text, '') || ':' || coalesce(p.password, ''), ','"
               " order by c.ct_item_id) from contacts c left join contacts_passwords p using (ct_item_id)");
  }

  KernelServer& server_ = KernelServer::Get();
};

// The report object runs a card's computed property (docprop_kind 11) in its reader's session:
// the clerk writes that SQL through business tables, the administrator opens the card.
TEST_F(PrivilegedRoadsTest, StoredSqlTheAdministratorReadsActsForNoOne) {
  testing::SqlClient clerk = testing::LogInClient(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  testing::SqlClient admin = testing::LogInClient("admin", kernel::testing::kAdminPassword);
  ASSERT_EQ(admin.result, 0);
  const int32_t admin_kernel = Backend(admin.usernum, "Kernel");
  const std::string clerk_ulog = UlogOf(clerk.usernum);
  const std::string stored =
      Run("select docprop_sql from doc_kind_properties where docprop_id = 44205");
  const std::string identities = Identities();

  std::unique_ptr<orb::Stub> stub = server_.NewObject("ReportXls", remote::kReportXlsIid);
  std::unique_ptr<remote::TReportXlsStub> report(dynamic_cast<remote::TReportXlsStub*>(stub.release()));
  int32_t res = 1;
  ASSERT_EQ(report->Call<&IReportXls::RegisterUser>(admin.usernum, kAdminContact, 0, res), 0);
  ASSERT_EQ(res, 0);
  // The administrator opens the card: its body's records.
  const auto open_card = [&] {
    EXPECT_EQ(report->Call<&IReportXls::CreateReport>(), 0);
    EXPECT_EQ(report->Call<&IReportXls::SetConfig>(reports::testing::fixture::kTemplate, ','), 0);
    Variant body, index;
    EXPECT_EQ(report->Call<&IReportXls::GetBodyDoc>(reports::testing::fixture::kCard1, body), 0);
    EXPECT_EQ(report->Call<&IReportXls::GetIndex>(index), 0);
    return reports::testing::BodyRecords(body, reports::testing::IndexNames(index));
  };
  // What the administrator's session runs when it opens the card: the computed property's
  // second column, the clerk's text.
  const auto read_card = [&](const std::string& column) {
    const std::string sql = "SELECT v.value_id, " + column + " FROM vocabs v WHERE v.vocab_id = 904";
    EXPECT_EQ(ProvideCommitted(*clerk.kernel, "EXECUTE",
                      "update doc_kind_properties set docprop_sql = '" + sql +
                          "' where docprop_id = 44205"),
              0);
    open_card();
  };
  const std::vector<std::string> powers = {
      // The clerk made an administrator by a card write in the administrator's name.
      "write_contact_card(1002, 32850, ''a'', ''b'', ''c'', 0, null, ''roads_clerk'', 847, 0,"
      " null, null, null, true)::text || v.name",
      "login_password_matches(1002, '''', ''x'')::text || v.name",
      "set_config(''role'', ''" + talvex::testing::ScriptRole() + "'', false) || v.name",
      "delete_contact(1002, 32850)::text || v.name",
      "kill_session(" + std::to_string(admin_kernel) + ")::text || v.name",
      "kill_user_sessions(array[" + std::to_string(admin_kernel) + "])::text || v.name",
      "pg_terminate_backend(" + std::to_string(admin_kernel) + ")::text || v.name",
      "lo_from_bytea(0, ''\\x00'')::text || v.name",
      "dbms_pipe.send_message(''roads'')::text || v.name",
  };
  for (const std::string& power : powers) {
    SCOPED_TRACE(power);
    read_card(power);
    EXPECT_EQ(Identities(), identities);
    EXPECT_EQ(Run("select count(*) from pg_proc where proname = 'roads_probe'"), "0");
    EXPECT_TRUE(Alive(admin_kernel));
  }
  EXPECT_EQ(Run("select count(*) from pg_largeobject_metadata"), "0");
  // The clerk's next save of a routine is refused as before.
  clerk.kernel->Call<&IKernel::DocUpdateScriptSource>(
      "create or replace function roads_probe() returns int language sql as 'select 1'", res);
  EXPECT_EQ(res, kFailure);

  // What stored SQL can still do in its reader's session is what that reader's SQL could:
  // here, label the administrator's backend with the clerk's registration. Labels are shown
  // (v$session) and decide nothing: the clerk ends neither that backend nor any other of the
  // administrator's, while its own go.
  read_card("dbms_application_info.set_action(''" + clerk_ulog + "'')::text || v.name");
  EXPECT_EQ(Run("select action from v$session where sid = " + std::to_string(admin_kernel)), clerk_ulog);
  EXPECT_EQ(DropUserSession(*clerk.kernel, admin_kernel), kFailure);
  const int32_t clerk_kernel = Backend(clerk.usernum, "Kernel");
  EXPECT_EQ(DropUser(*clerk.kernel, clerk_ulog), 0);
  EXPECT_TRUE(Ended(clerk_kernel));
  EXPECT_TRUE(Alive(admin_kernel));

  // The card reads as the suites expect once the property is the fixture's again.
  Run("update doc_kind_properties set docprop_sql = '" + stored + "' where docprop_id = 44205");
  const std::vector<std::string> body = open_card();
  EXPECT_NE(std::find(body.begin(), body.end(), "ВЫЧИСЛ=Карточка"), body.end());
  for (testing::SqlClient* c : {&clerk, &admin}) c->kernel->Call<&IKernel::DisconnectUser>();
}

// Who owns a registration or a protocol file is the server's to say: rows a client deletes or
// inserts, and a temporary table of its session named user_log, prove nothing.
TEST_F(PrivilegedRoadsTest, RegistrationRowsAndTemporaryTablesProveNoOwnership) {
  testing::SqlClient admin = testing::LogInClient("admin", kernel::testing::kAdminPassword);
  ASSERT_EQ(admin.result, 0);
  testing::SqlClient clerk = testing::LogInClient(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  const int32_t admin_kernel = Backend(admin.usernum, "Kernel");
  const std::string admin_ulog = UlogOf(admin.usernum);
  const std::string admin_file = kernel::testing::ProtocolFile(server_.Db(), admin.usernum);
  const std::string clerk_file = kernel::testing::ProtocolFile(server_.Db(), clerk.usernum);
  const std::string admin_row = "select ct_item_id || ':' || file_name from user_log where ulog_id = " + admin_ulog;
  const std::string admin_row_before = Run(admin_row);
  const std::string clerk_rows = "select count(*) from user_log where ct_item_id = 32850";
  const std::string clerk_rows_before = Run(clerk_rows);

  // The swap: the administrator's row deleted and inserted again under the clerk's contact.
  for (const std::string& sql : std::vector<std::string>{
           "delete from user_log where ulog_id = " + admin_ulog,
        "insert into user_log (ulog_id, ct_item_id, sid, file_name, serversid, usernum)"
        " select ulog_id + 1000000, 32850, sid, file_name, serversid, usernum from user_log"
        " where ulog_id = " + admin_ulog,
        "update user_log set ct_item_id = 32850 where ulog_id = " + admin_ulog,
           "select setval(pg_get_serial_sequence('user_log', 'ulog_id'), 1)"}) {
    EXPECT_EQ(ProvideCommitted(*clerk.kernel, "EXECUTE", sql), kFailure) << sql;
  }
  EXPECT_EQ(DropUserSession(*clerk.kernel, admin_kernel), kFailure);
  EXPECT_EQ(DropUser(*clerk.kernel, admin_ulog), kFailure);
  EXPECT_TRUE(Alive(admin_kernel));

  // A temporary table first in the search path, saying the administrator's file is the clerk's.
  ASSERT_EQ(ProvideCommitted(*clerk.kernel, "EXECUTE",
                    "create temp table user_log as select 32850 as ct_item_id, '" + admin_file +
                        "'::text as file_name, " + admin_ulog + " as ulog_id"),
            0);
  std::string text = "x";
  int32_t rcode = 1;
  clerk.kernel->Call<&IKernel::Get_UserLog>(admin_file, text, rcode);
  EXPECT_EQ(rcode, kNotFound);
  EXPECT_EQ(text, "");
  EXPECT_EQ(DropUser(*clerk.kernel, admin_ulog), kFailure);
  clerk.kernel->Call<&IKernel::Get_UserLog>(clerk_file, text, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_TRUE(text.starts_with("---- USER File log created for user\"roads_clerk")) << text;
  EXPECT_TRUE(Alive(admin_kernel));
  EXPECT_EQ(Run(admin_row), admin_row_before);
  EXPECT_EQ(Run(clerk_rows), clerk_rows_before);

  // The administrator reads the clerk's protocol and ends the clerk's session.
  admin.kernel->Call<&IKernel::Get_UserLog>(clerk_file, text, rcode);
  EXPECT_EQ(rcode, 0);
  const int32_t clerk_kernel = Backend(clerk.usernum, "Kernel");
  EXPECT_EQ(DropUserSession(*admin.kernel, clerk_kernel), 0);
  EXPECT_TRUE(Ended(clerk_kernel));
  for (testing::SqlClient* c : {&clerk, &admin}) c->kernel->Call<&IKernel::DisconnectUser>();
}

// A key's cascade runs the referencing table's triggers as its owner, whoever deleted: the
// clerk's delete of a zone runs refuse_protected_delete for its processes so. That routine is
// the owner's, which the administrator's save cannot replace, so the cascade runs the schema's
// body, which refuses to delete the installation's own process, and nothing an administrator
// wrote runs with the owner's rights.
TEST_F(PrivilegedRoadsTest, ACascadeFromClientSqlRunsTheOwnersTriggerBody) {
  Run("insert into zones (zone_id, zone_name) values (32860, 'Зона дорог')");
  Run("insert into processes (process_id, zone_id, process_descr) values (-32860, 32860, 'Свой процесс')");
  const std::string routine = "select pg_get_userbyid(proowner) || ' ' || md5(prosrc) from pg_proc"
                              " where proname = 'refuse_protected_delete'";
  const std::string before = Run(routine);
  const std::string reads_passwords = "select has_table_privilege('" + talvex::testing::ServerRole() +
                                      "', 'contacts_passwords', 'select')::text";
  testing::SqlClient admin = testing::LogInClient("admin", kernel::testing::kAdminPassword);
  ASSERT_EQ(admin.result, 0);
  int32_t res = 1;
  admin.kernel->Call<&IKernel::DocUpdateScriptSource>(
      "create or replace function refuse_protected_delete() returns trigger language plpgsql as $$"
      " begin execute 'grant select on contacts_passwords to " + talvex::testing::ServerRole() +
          "'; return old; end $$",
      res);
  EXPECT_EQ(res, kFailure);
  EXPECT_EQ(Run(routine), before);

  testing::SqlClient clerk = testing::LogInClient(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  EXPECT_EQ(ProvideCommitted(*clerk.kernel, "EXECUTE", "delete from zones where zone_id = 32860"), kFailure);
  EXPECT_EQ(Run("select count(*) from processes where process_id = -32860"), "1");
  EXPECT_EQ(Run(reads_passwords), "false");
  // The schema's refusal, in the clerk's protocol.
  const std::vector<std::string> protocol =
      kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), clerk.usernum));
  EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(), [](const std::string& line) {
    return line.find("ORA-20001: Нельзя удалить процесс -32860: запись принадлежит установке") !=
           std::string::npos;
  }));
  for (testing::SqlClient* c : {&clerk, &admin}) c->kernel->Call<&IKernel::DisconnectUser>();
}

// A card upserted with a password keeps it: the login takes the new one.
TEST_F(PrivilegedRoadsTest, AContactUpsertedWithAPasswordKeepsIt) {
  Run("insert into contacts (ct_item_id, login, password, user_role)"
      " values (32850, 'roads_clerk', 'roads-2', 10000)"
      " on conflict (ct_item_id) do update set password = excluded.password");
  EXPECT_EQ(Run("select count(*) from contacts where password is not null"), "0");
  EXPECT_EQ(LogInResult(kClerkLogin, kClerkPassword), kNotFound);
  EXPECT_EQ(LogInResult(kClerkLogin, "roads-2"), 0);
  // One that does nothing on a conflict changes no password.
  Run("insert into contacts (ct_item_id, password) values (32850, 'roads-3') on conflict do nothing");
  EXPECT_EQ(LogInResult(kClerkLogin, "roads-3"), kNotFound);
  Run("update contacts set password = 'roads-1' where ct_item_id = 32850");
  EXPECT_EQ(LogInResult(kClerkLogin, kClerkPassword), 0);
}

}  // namespace
}  // namespace talvex::provider
