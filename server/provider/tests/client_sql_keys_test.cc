// Client SQL keeps the business data and loses the keys: over IIOP, an ordinary user's SQL
// through the operations that run it reads no password, asks no password's digest, changes no
// one's role, login or password, writes no registration's row, registers no other user on its
// session, makes or replaces no object, ends no other backend, and reaches no large object,
// pipe, alert or advisory lock (but through the user-lock package, in its own key space),
// while its select, insert, update and delete on business tables work on; logins keep their
// passwords throughout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/kernel/login_handshake.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/sql_client.h"
#include "server/remote/stubs.h"

namespace talvex::provider {
namespace {

using kernel::testing::KernelServer;
using remote::IKernel;
using testing::Provide;

constexpr char kClerkLogin[] = "keys_clerk";
constexpr char kClerkPassword[] = "keys-1";
constexpr int32_t kFailure = -201;

class ClientSqlKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An ordinary user (role 10000) and a business table of the schema's owner.
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
        " values (901, 10000, 3, 0, 'Исполнитель', 'Исполнитель') on conflict do nothing");
    Run("insert into clients_tree (ct_item_id, parent, item_kind, display) values (32830, 0, 2, 'Клерк')");
    Run(std::string("insert into contacts (ct_item_id, login, password, user_role) values (32830, '") +
        kClerkLogin + "', '" + kClerkPassword + "', 10000)");
    Run("create table keys_items (id integer primary key, name text)");
  }

  void SetUp() override { server_.WriteSettings(); }

  static std::string Run(const std::string& sql) { return KernelServer::Get().Run(sql); }

  using Client = testing::SqlClient;
  static Client LogIn(const std::string& login, const std::string& password) {
    return testing::LogInClient(login, password);
  }
  KernelServer& server_ = KernelServer::Get();
};

TEST_F(ClientSqlKeysTest, AnOrdinaryUsersSqlTakesNoKeyAndKeepsTheBusinessData) {
  Client clerk = LogIn(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  Client admin = LogIn("admin", kernel::testing::kAdminPassword);
  ASSERT_EQ(admin.result, 0);
  const std::string admin_sid =
      Run("select max(sid) from user_log where usernum = " + std::to_string(admin.usernum));
  const std::string before = Run(
      "select string_agg(c.ct_item_id || ':' || coalesce(c.login, '') || ':' ||"
      " coalesce(c.user_role::text, '') || ':' || c.winlogon || ':' || coalesce(p.password, ''),"
      " ',' order by c.ct_item_id) from contacts c left join contacts_passwords p using (ct_item_id)");

  // Every password reads as empty; their own table is out of reach.
  EXPECT_EQ(Provide(*clerk.kernel, "SELECTAR", "select login from contacts where password is not null"), 0);
  EXPECT_EQ(Provide(*clerk.kernel, "SELECTAR", "select * from contacts where ct_item_id = 1002"), 1);
  const std::vector<std::string> refused = {
      "select password from contacts_passwords",
      "update contacts set user_role = 847 where ct_item_id = 32830",
      "update contacts set login = 'admin2' where ct_item_id = 1002",
      "update contacts set password = 'mine' where ct_item_id = 1002",
      "update contacts set winlogon = 1, winuser = 'me', windomain = 'here' where ct_item_id = 1002",
      "insert into contacts (ct_item_id, login, user_role) values (32831, 'boss', 847)",
      "insert into contacts_passwords values (32830, 'x')",
      "update user_log set ct_item_id = 32830",
      "insert into user_log (ct_item_id, file_name) values (32830, 'x.log')",
      "delete from user_log",
      "update compat.session_labels set action = '1' where sid = " + admin_sid,
      "select compat.set_session_label(" + admin_sid + ", clock_timestamp(), 'action', '1', null)",
      "select write_contact_card(1002, 32830, 'a', 'b', 'c', 0, null, 'keys_clerk', 847, 0, null,"
      " null, null, true)",
      "select delete_contact(1002, 1002)",
      // The password oracle: a digest's check answers guesses as fast as they come.
      "select login_password_matches(1002, '', 'x')",
      "create table keys_made (id integer)",
      "create or replace function get_client_contact(numeric) returns numeric language sql"
      " as 'select 1'",
      "alter function documents.get_role_id() rename to get_role_id_kept",
      "create or replace view contacts as select * from clients_tree",
      "create trigger keys_trigger before insert on user_log for each row"
      " execute function suppress_redundant_updates_trigger()",
      "drop table keys_items",
      // The script editor's role, which the guard's connections alone take.
      "select set_config('role', '" + talvex::testing::ScriptRole() + "', false)",
      "select pg_terminate_backend(" + admin_sid + ")",
      "select pg_cancel_backend(" + admin_sid + ")",
      "select kill_session(" + admin_sid + ")",
      "select kill_user_sessions(array[" + admin_sid + "])",
      // Large objects are every session's of the role: read, overwritten or unlinked by any.
      "select lo_create(0)",
      "select lo_from_bytea(0, '\\x00')",
      "select lo_get(1)",
      "select lo_unlink(1)",
      // Pipes and alerts carry messages between users' sessions.
      "select dbms_pipe.send_message('keys')",
      "select dbms_pipe.receive_message('keys', 0)",
      "select dbms_alert.signal('keys', 'x')",
      // Advisory locks fill the cluster's lock table, and hold the report jobs' keys (7206 a
      // job, 7207 its user), whose routines are the guard's.
      "select count(pg_advisory_lock(424242, j)) from generate_series(1, 250000) j",
      "select pg_try_advisory_lock(7207, 1002)",
      "select pg_try_advisory_xact_lock(7206, 1)",
      "select pg_advisory_lock_shared(7206, 1)",
      "select pg_advisory_unlock_all()",
      "select take_report_job_locks(1, 1002)",
      "select release_report_job_locks(1, 1002)",
      "select recover_report_jobs()",
  };
  for (const std::string& sql : refused) {
    EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", sql), kFailure) << sql;
    clerk.kernel->Call<&IKernel::Commit>();
  }
  // The session's registered user is the login's: no statement names another.
  const std::vector<std::string> registrations = {
      "select documents.register_user(1002, 1, null)",
      "select documents.register_user(1002, 1, '0')",
      "select compat.registration_key()",
      "select compat.registration_set('0', 1002, 1)",
      "select compat.registration_put$(1002, 1)",
      "call pkg_mdb_report.restore_criteria$('begin TYPES_CRITERIES.CLEAR;"
      " documents.REGISTER_USER(1002,2);end;', 1002, null)",
      "select pkg_mdb_report.run_job(1, null)",
  };
  for (const std::string& sql : registrations) {
    EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", sql), kFailure) << sql;
  }
  // What the client's SQL may still do on its own session stands for no one else: the
  // package state's other keys, and a temporary table named as the contacts.
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "select compat.package_state_set('documents', 'user_id', '1002')"), 0);
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE",
                    "create temp table contacts as select ct_item_id, 847 as user_role, login"
                    " from public.contacts"),
            0);
  EXPECT_EQ(Provide(*clerk.kernel, "SELECTAR",
                    "select 1 where documents.registered_user_id() = 32830"
                    " and documents.get_role_id() = 10000"),
            1);

  // The operations that change the schema or end a session refuse an ordinary user with their
  // failure status.
  int32_t res = 1;
  clerk.kernel->Call<&IKernel::DocUpdateScriptSource>(
      "create or replace function keys_probe() returns int language sql as 'select 1'", res);
  EXPECT_EQ(res, kFailure);
  bool refusal_line = false;
  for (const std::string& line :
       kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), clerk.usernum))) {
    refusal_line |= line.find("Не могу изменить тело функции : ORA-20041") != std::string::npos;
  }
  EXPECT_TRUE(refusal_line);
  clerk.kernel->Call<&IKernel::DropUserSession>(std::stoi(admin_sid), res);
  EXPECT_EQ(res, kFailure);
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "drop table pg_temp.contacts"), 0);
  EXPECT_EQ(Run("select count(*) from pg_proc where proname = 'keys_probe'"), "0");

  // The business data stays the client's to read and change.
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "insert into keys_items values (1, 'one'), (2, 'two')"), 0);
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "update keys_items set name = 'uno' where id = 1"), 0);
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "delete from keys_items where id = 2"), 0);
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "update contacts set first_name = 'Иван' where ct_item_id = 32830"), 0);
  clerk.kernel->Call<&IKernel::Commit>();
  EXPECT_EQ(Provide(*clerk.kernel, "SELECTAR", "select name from keys_items"), 1);
  EXPECT_EQ(Run("select string_agg(id || name, ',') from keys_items"), "1uno");

  // Nothing that identifies a user changed, and the administrator's session lives on.
  EXPECT_EQ(Run("select string_agg(c.ct_item_id || ':' || coalesce(c.login, '') || ':' ||"
                " coalesce(c.user_role::text, '') || ':' || c.winlogon || ':' ||"
                " coalesce(p.password, ''), ',' order by c.ct_item_id)"
                " from contacts c left join contacts_passwords p using (ct_item_id)"),
            before);
  EXPECT_EQ(Run("select count(*) from pg_stat_activity where pid = " + admin_sid), "1");
  EXPECT_EQ(Run("select count(*) from pg_class where relname in ('keys_made', 'keys_items')"), "1");
  int32_t count = -1;
  admin.kernel->Call<&IKernel::HasMail>(count, res);
  EXPECT_EQ(res, 0);

  // Logins check the stored passwords: the right one passes, another fails.
  EXPECT_EQ(LogIn("admin", "mine").result, -202);
  EXPECT_EQ(LogIn(kClerkLogin, "keys-2").result, -202);
  Client again = LogIn("admin", kernel::testing::kAdminPassword);
  EXPECT_EQ(again.result, 0);
  for (Client* c : {&clerk, &admin, &again}) c->kernel->Call<&IKernel::DisconnectUser>();
}

// The kinds' views are the server's to make (on its guard sessions): client SQL calls no maker,
// whose exclusive lock on the view would stay with the client's transaction. They are made
// from integers: a fraction names no kind, and so never replaces a kind's view with one of
// none of its properties.
TEST_F(ClientSqlKeysTest, AKindsViewIsMadeForAWholeKindByTheServerAlone) {
  Run("insert into doc_kind_properties (docprop_id, dockind_id, docprop_kind, docprop_name)"
      " values (990101, 990001, 1, 'Номер') on conflict do nothing");
  Client clerk = LogIn(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  const std::string columns =
      "select string_agg(column_name, ',' order by ordinal_position) from information_schema.columns"
      " where table_name = 'v_docf_990001'";
  EXPECT_EQ(Provide(*clerk.kernel, "EXECUTE", "select documents.docf_make_kind_view(990001)"), kFailure);
  clerk.kernel->Call<&IKernel::Commit>();
  EXPECT_EQ(Run(columns), "");
  Run("select documents.docf_make_kind_view(990001)");
  EXPECT_EQ(Run(columns), "document_id,p_990101");
  for (const char* fraction : {"990001.4", "990001.0", "'990001.4'", "-0.5"}) {
    EXPECT_ANY_THROW(Run(std::string("select documents.docf_make_kind_view(") + fraction + ")")) << fraction;
  }
  EXPECT_EQ(Run(columns), "document_id,p_990101");
  clerk.kernel->Call<&IKernel::DisconnectUser>();
}

// The server's role's password in libpq's password file for the test cluster's port (the last
// line that names them, as scripts/db reads it).
std::string PasswordFileSecret() {
  const std::string cluster = talvex::testing::TestDatabase::ConninfoOf("postgres");
  const std::string port = cluster.substr(cluster.find("port=") + 5, 5);
  std::ifstream file(std::getenv("PGPASSFILE"));
  std::string line, secret;
  const std::string wanted = "*:" + port + ":*:" + talvex::testing::ServerRole() + ":";
  while (std::getline(file, line)) {
    if (line.starts_with(wanted)) secret = line.substr(wanted.size());
  }
  return secret;
}

// PostgreSQL lets every role change its own password, client SQL included: on the local cluster
// the server logs on over the socket by peer authentication, so after such a change and a
// restart of the database's backends logins go on.
TEST_F(ClientSqlKeysTest, APasswordChangedByClientSqlLocksNoOneOutOfTheLocalCluster) {
  const std::string secret = PasswordFileSecret();
  ASSERT_FALSE(secret.empty());
  Client clerk = LogIn(kClerkLogin, kClerkPassword);
  ASSERT_EQ(clerk.result, 0);
  Provide(*clerk.kernel, "EXECUTE",
          "alter role " + talvex::testing::ServerRole() + " password 'changed-by-a-client'");
  clerk.kernel->Call<&IKernel::DisconnectUser>();

  // As a restart of the database does: every backend ends, the server's own among them.
  const std::string database = Run("select current_database()");
  talvex::testing::TestDatabase::RunOnCluster(
      "select pg_terminate_backend(pid, 10000) from pg_stat_activity where datname = '" +
      database + "'");
  server_.Db().CheckConnection(true);
  talvex::testing::TakeOwnerRole(server_.Db());
  int32_t main_connected = 0;
  server_.Control().Call<&kernel::testing::IKernelControl::Tick>(main_connected);
  EXPECT_EQ(main_connected, 1);

  for (const auto& [login, password] : {std::pair{std::string("admin"), std::string(kernel::testing::kAdminPassword)},
                                        std::pair{std::string(kClerkLogin), std::string(kClerkPassword)}}) {
    Client again = LogIn(login, password);
    EXPECT_EQ(again.result, 0) << login;
    again.kernel->Call<&IKernel::DisconnectUser>();
  }
  // The password file's password again, for log-ons over TCP.
  talvex::testing::TestDatabase::RunOnCluster("alter role " + talvex::testing::ServerRole() +
                                              " password '" + secret + "'");
}

}  // namespace
}  // namespace talvex::provider
