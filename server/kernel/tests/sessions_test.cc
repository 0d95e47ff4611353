// Transactions and numbered sessions of a registered client, over IIOP against the test server.
// The test control object stands in for the client's other remote objects, which write on the
// same shared sessions.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/db/query.h"
#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/provider_request.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::HasLine;
using testing::HasMessage;
using testing::IKernelControl;
using testing::KernelServer;
using testing::LogIn;

class SessionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KernelServer& server = KernelServer::Get();
    for (const char* sql : {
             "create table kernel_test_rows (n integer)",
             // A schema that loses its package state on demand: armed by setting the next
             // value of kernel_test_fault to 1. kernel_test_registrations counts the
             // registrations that passed. The warm sessions' rehearsal of a login (user 0)
             // passes untouched and uncounted.
             "alter function documents.register_user(numeric, numeric, text)"
             " rename to register_user_unfaulted",
             "create sequence kernel_test_fault start 100",
             "create sequence kernel_test_registrations",
             "create function documents.register_user(user_id$ numeric, register_regime$ numeric,"
             " key$ text)"
             " returns void language plpgsql as $$ begin"
             " if user_id$ = 0 then"
             "   perform documents.register_user_unfaulted(user_id$, register_regime$, key$);"
             "   return;"
             " end if;"
             " if nextval('kernel_test_fault') = 1 then"
             "   raise exception 'ORA-04068: existing state of packages has been discarded';"
             " end if;"
             " perform nextval('kernel_test_registrations');"
             " perform documents.register_user_unfaulted(user_id$, register_regime$, key$);"
             " end $$",
         }) {
      db::Query q(&server.Db());
      q.SetSQL(sql);
      q.Execute();
    }
    server.Db().Commit();
  }

  void SetUp() override {
    server_.WriteSettings();
    kernel_ = server_.NewKernel();
    testing::Registration r = LogIn(*kernel_, "admin", testing::kAdminPassword);
    ASSERT_EQ(r.result, 0);
    usernum_ = r.usernum;
    Run("delete from kernel_test_rows");
  }
  void TearDown() override { kernel_->Call<&IKernel::DisconnectUser>(); }

  // Runs a statement of the test process and commits.
  std::string Run(const std::string& sql) {
    db::Query q(&server_.Db());
    q.SetSQL(sql);
    q.Execute();
    std::string value = q.Active() && !q.Eof() ? q.Field(0).AsString() : "";
    q.Close();
    server_.Db().Commit();
    return value;
  }
  // The committed rows, as "1,2,3".
  std::string Rows() {
    return Run("select coalesce(string_agg(n::text, ',' order by n), '') from kernel_test_rows");
  }
  // A statement on the client's session `purpose` ("Kernel", "DocFormz1"), not committed:
  // 0, or -1 with the error in `error`.
  int32_t Exec(const std::string& purpose, const std::string& sql, std::string* error = nullptr) {
    std::string text;
    int32_t result = -5;
    server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, text, result);
    if (error != nullptr) *error = text;
    return result;
  }
  int32_t Insert(const std::string& purpose, int n) {
    return Exec(purpose, "insert into kernel_test_rows values (" + std::to_string(n) + ")");
  }
  std::vector<std::string> Protocol() {
    return testing::LogLines(testing::ProtocolFile(server_.Db(), usernum_));
  }
  int32_t NewSession() {
    int32_t number = 0;
    kernel_->Call<&IKernel::DocFGetNumSession>(number);
    return number;
  }

  KernelServer& server_ = KernelServer::Get();
  std::unique_ptr<remote::TKernelStub> kernel_;
  int32_t usernum_ = -1;
};

TEST_F(SessionsTest, CommitSavepointAndRollbackToActOnTheSessionTheyName) {
  ASSERT_EQ(NewSession(), 1);
  ASSERT_EQ(NewSession(), 2);
  ASSERT_EQ(Insert("DocFormz1", 1), 0);
  ASSERT_EQ(Insert("DocFormz2", 2), 0);
  kernel_->Call<&IKernel::CommitSession>(1);
  EXPECT_EQ(Rows(), "1");

  int32_t rcode = 1;
  kernel_->Call<&IKernel::SavePoint>("A", 2, rcode);
  EXPECT_EQ(rcode, 0);
  ASSERT_EQ(Insert("DocFormz2", 3), 0);
  kernel_->Call<&IKernel::RollBackTo>("A", 2, rcode);
  EXPECT_EQ(rcode, 0);
  kernel_->Call<&IKernel::CommitSession>(2);
  EXPECT_EQ(Rows(), "1,2");

  // An unknown savepoint rolls the whole transaction of that session back.
  ASSERT_EQ(Insert("DocFormz2", 4), 0);
  kernel_->Call<&IKernel::RollBackTo>("NOPE", 2, rcode);
  EXPECT_EQ(rcode, -201);
  kernel_->Call<&IKernel::CommitSession>(2);
  EXPECT_EQ(Rows(), "1,2");

  // The main session: Commit, Rollback, and a number never handed out.
  ASSERT_EQ(Insert("Kernel", 5), 0);
  kernel_->Call<&IKernel::Commit>();
  ASSERT_EQ(Insert("Kernel", 6), 0);
  kernel_->Call<&IKernel::Rollback>();
  ASSERT_EQ(Insert("Kernel", 7), 0);
  kernel_->Call<&IKernel::CommitSession>(9);
  EXPECT_EQ(Rows(), "1,2,5,7");
  ASSERT_EQ(Insert("Kernel", 8), 0);
  kernel_->Call<&IKernel::SavePoint>("B", -1, rcode);
  EXPECT_EQ(rcode, 0);
  ASSERT_EQ(Insert("Kernel", 9), 0);
  kernel_->Call<&IKernel::RollBackTo>("B", -1, rcode);
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Rows(), "1,2,5,7,8");

  EXPECT_TRUE(testing::HasLineEnding(Protocol(), '?', " Выполнено: Откат транзакции"));
}

TEST_F(SessionsTest, NumbersAreNeverReusedAndTheNewSessionBecomesCurrent) {
  ASSERT_EQ(NewSession(), 1);
  int32_t rcode = 1;
  kernel_->Call<&IKernel::DocFFreeNumSession>(1, rcode);
  EXPECT_EQ(rcode, 0);
  kernel_->Call<&IKernel::DocFFreeNumSession>(1, rcode);
  EXPECT_EQ(rcode, -100);
  kernel_->Call<&IKernel::DocFFreeNumSession>(-1, rcode);
  EXPECT_EQ(rcode, -100);
  EXPECT_EQ(NewSession(), 2);

  // Protocol lines carry the SID of the current session: DocFormz2's after it was made.
  int32_t sid = 0;
  server_.Control().Call<&IKernelControl::Sid>(usernum_, "DocFormz2", sid);
  const std::vector<std::string> protocol = Protocol();
  EXPECT_TRUE(HasLine(protocol, '?', std::to_string(sid) + " Выполнено: Создана сессия 2"));
  EXPECT_TRUE(testing::HasLineEnding(protocol, '?',
                                     " Выполнено: Сессия освобождена. Номер сессии -1"));
  std::string error;
  EXPECT_EQ(Exec("DocFormz1", "select 1", &error), -2);  // freed: gone from the manager
}

// A client holds at most MaxNumberedSessions (32 by default) numbered sessions: the next one
// fails as a failed acquisition does, and a freed one makes room again. The client is one of
// its own, so that its backends can be counted by their labels.
TEST_F(SessionsTest, NumberedSessionsStopAtTheCapAndAFreedOneMakesRoom) {
  Run("insert into clients_tree (ct_item_id, parent, display) values (3101, 1001, 'Нумератор')"
      " on conflict do nothing");
  Run("insert into contacts (ct_item_id, login, password, user_role)"
      " values (3101, 'numerator', 'secret', 848) on conflict do nothing");
  std::unique_ptr<remote::TKernelStub> client = server_.NewKernel();
  const testing::Registration r = LogIn(*client, "numerator", "secret");
  ASSERT_EQ(r.result, 0);
  const auto next = [&] {
    int32_t number = 0;
    client->Call<&IKernel::DocFGetNumSession>(number);
    return number;
  };
  // The count once the backends that were ended have left (a backend leaves a moment after its
  // connection closes), within a bound.
  const auto backends = [&](int expected) {
    const std::string sql = "select count(*) from v$session where client_info like 'numerator/%'";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = std::stoi(Run(sql));
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      count = std::stoi(Run(sql));
    }
    return count;
  };
  for (int32_t n = 1; n <= 32; ++n) ASSERT_EQ(next(), n);
  EXPECT_EQ(backends(33), 33);  // "Kernel" and 32 numbered

  const size_t log_before = server_.LogSize();
  EXPECT_EQ(next(), -100);
  EXPECT_EQ(backends(33), 33);
  EXPECT_TRUE(HasLine(server_.Log(log_before), '!',
                      "[" + std::to_string(r.usernum) +
                          "] OSCM : Сессия DocFormz33 не открыта: нумерованных сессий клиента уже"
                          " 32 (MaxNumberedSessions = 32)"));
  const std::vector<std::string> protocol = testing::LogLines(testing::ProtocolFile(server_.Db(), r.usernum));
  EXPECT_TRUE(testing::HasLineEnding(
      protocol, '?', " Выполнено: Не могу создать(подключиться) сессиию 33 Сессия DocFormz33 не получена"));
  EXPECT_TRUE(testing::HasLineEnding(protocol, '?', " Выполнено: Не создана сессия 33"));

  int32_t rcode = 1;
  client->Call<&IKernel::DocFFreeNumSession>(5, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(backends(32), 32);
  EXPECT_EQ(next(), 34);
  EXPECT_EQ(backends(33), 33);
  client->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(backends(0), 0);
}

// A database restart ends every backend of the database. The clients' sessions come back with
// their next keep-alive, their main session "Kernel" too, which no other step of these calls
// would revive: for one client after a call that met the lost connection, for the other
// before any call. A third client's steps that find the main session (-1) revive it
// themselves.
TEST_F(SessionsTest, AfterADatabaseRestartTheKeepAliveBringsEverySessionBack) {
  std::unique_ptr<remote::TKernelStub> other = server_.NewKernel();
  const testing::Registration r = LogIn(*other, "admin", testing::kAdminPassword);
  ASSERT_EQ(r.result, 0);
  std::unique_ptr<remote::TKernelStub> third = server_.NewKernel();
  ASSERT_EQ(LogIn(*third, "admin", testing::kAdminPassword).result, 0);
  ASSERT_EQ(NewSession(), 1);
  int32_t number = 0;
  other->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);

  const auto who = [](remote::TKernelStub& kernel, int32_t session, int32_t& rcode) {
    const Variant request = provider::testing::Request(
        "SELECTAR", "select coalesce(compat.registration_get('user_id')::text, '-') from dual");
    Variant out, out1;
    rcode = 1;
    kernel.Call<&IKernel::Provider_Generic>(request, out, Variant(), out1, session, rcode);
    if (out.IsEmpty()) return std::string("(none)");
    const core::TAnyArray rows = provider::testing::Table(out, true);
    return rows.Count() == 1 ? rows.GetValue(0, 0).ToString() : std::string("(none)");
  };
  int32_t rcode = 1;
  ASSERT_EQ(who(*kernel_, -1, rcode), "1002");

  const std::string database = Run("select current_database()");
  talvex::testing::TestDatabase::RunOnCluster(
      "select pg_terminate_backend(pid, 10000) from pg_stat_activity where datname = '" +
      database + "'");
  server_.Db().CheckConnection(true);  // the test's own session was one of them
  talvex::testing::TakeOwnerRole(server_.Db());
  // The server's own main session comes back with the next tick of its timer, labelled again:
  // the server list finds this server again.
  int32_t main_connected = 0;
  server_.Control().Call<&IKernelControl::Tick>(main_connected);
  EXPECT_EQ(main_connected, 1);
  EXPECT_EQ(Run("select count(*) from v$session where client_info = 'MASTER/Ядро системы'"), "1");

  who(*kernel_, -1, rcode);
  EXPECT_EQ(rcode, -201);  // the main session is gone, and nothing here revives it

  third->Call<&IKernel::SavePoint>("P", -1, rcode);  // finds -1: probed, revived
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(who(*third, -1, rcode), "1002");
  EXPECT_EQ(who(*third, 7, rcode), "-");  // a number the provider opens anew
  third->Call<&IKernel::DisconnectUser>();

  struct Client {
    remote::TKernelStub* kernel;
    int32_t usernum;
  };
  for (const Client& client : {Client{kernel_.get(), usernum_}, Client{other.get(), r.usernum}}) {
    SCOPED_TRACE(client.usernum);
    int32_t state = 5;
    client.kernel->Call<&IKernel::UserNotification>(state);
    EXPECT_EQ(state, 0);
    // Back whole: the user registered again in DOCUMENTS on every session.
    EXPECT_EQ(who(*client.kernel, -1, rcode), "1002");
    EXPECT_EQ(rcode, 1);
    EXPECT_EQ(who(*client.kernel, 1, rcode), "1002");
    EXPECT_EQ(rcode, 1);
    int32_t count = -5;
    client.kernel->Call<&IKernel::HasWork>(count, rcode);
    EXPECT_EQ(rcode, 0);
    const std::vector<std::string> protocol =
        testing::LogLines(testing::ProtocolFile(server_.Db(), client.usernum));
    const std::string suffix = std::to_string(client.usernum);
    for (const std::string& name : {"Kernel" + suffix, "DocFormz1" + suffix}) {
      EXPECT_TRUE(testing::HasLineEnding(
          protocol, '?',
          " Выполнено: Kernel.UserNotification(ccReconnected) : Session reconnected successfuly " + name))
          << name;
    }
  }
  // A healthy keep-alive writes nothing.
  const size_t lines = Protocol().size();
  int32_t state = 5;
  kernel_->Call<&IKernel::UserNotification>(state);
  EXPECT_EQ(Protocol().size(), lines);
  other->Call<&IKernel::DisconnectUser>();
}

TEST_F(SessionsTest, AGreetingWithoutRegistrationLeavesTheRegisteredServiceAlone) {
  // The client greets again naming another service, and registers no more: its sessions stay
  // on the service it logged in to.
  std::string timestamp;
  int32_t greeting = 1;
  kernel_->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", timestamp, 7, 1, "",
                                      greeting);
  EXPECT_EQ(greeting, 0);
  EXPECT_EQ(NewSession(), 1);
  EXPECT_EQ(Exec("DocFormz1", "select 1"), 0);
}

TEST_F(SessionsTest, SavepointNamesMustBeIdentifiers) {
  ASSERT_EQ(Insert("Kernel", 1), 0);
  int32_t rcode = 1;
  kernel_->Call<&IKernel::SavePoint>("x; commit", -1, rcode);
  EXPECT_EQ(rcode, -201);
  kernel_->Call<&IKernel::RollBackTo>("x; commit", -1, rcode);
  EXPECT_EQ(rcode, -201);
  EXPECT_EQ(Rows(), "");  // nothing committed by the name
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Rows(), "1");  // and nothing rolled back for it
}

TEST_F(SessionsTest, RefreshPackagesResetsThePackageStateOfEverySession) {
  ASSERT_EQ(NewSession(), 1);
  const char* registered = "select documents.registered_user_id()";
  EXPECT_EQ(Exec("Kernel", registered), 0);
  EXPECT_EQ(Exec("DocFormz1", registered), 0);
  int32_t rcode = 1;
  kernel_->Call<&IKernel::RefreshPackages>(rcode);
  EXPECT_EQ(rcode, 0);
  std::string error;
  EXPECT_EQ(Exec("Kernel", registered, &error), -1);
  EXPECT_TRUE(error.starts_with("ORA-20007: user must be registred")) << error;
  EXPECT_EQ(Exec("DocFormz1", registered), -1);
}

TEST_F(SessionsTest, LostPackageStateIsRefreshedAndTheUserRegisteredAgain) {
  const auto registrations = [&] {
    return std::stoi(Run("select last_value from kernel_test_registrations"));
  };
  const int before = registrations();
  Run("select setval('kernel_test_fault', 1, false)");
  EXPECT_EQ(NewSession(), -100);
  // The manager re-registered the user on "Kernel" and "DocFormz1", the kernel once more.
  EXPECT_EQ(registrations() - before, 3);
  const std::vector<std::string> protocol = Protocol();
  EXPECT_TRUE(HasMessage(protocol, '?',
                      "0-1 Выполнено: Не могу создать(подключиться) сессиию 1 ORA-04068: "
                      "existing state of packages has been discarded"));
  EXPECT_FALSE(HasLine(protocol, '?', "0-1 Выполнено: Нет возможности обновить пакеты"));
  EXPECT_EQ(NewSession(), 2);
  EXPECT_EQ(Exec("DocFormz1", "select documents.registered_user_id()"), 0);
}

TEST_F(SessionsTest, SessionBreakExecInterruptsALongStatementOfTheSameClient) {
  int32_t sid = 0;
  server_.Control().Call<&IKernelControl::Sid>(usernum_, "Kernel", sid);
  std::string error;
  std::future<int32_t> sleeping = std::async(std::launch::async, [&] {
    return Exec("Kernel", "select pg_sleep(30)", &error);
  });
  for (int i = 0; i < 100 && Run("select status from v$session where sid = " +
                                 std::to_string(sid)) != "ACTIVE";
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int32_t rcode = 1;
  kernel_->Call<&IKernel::SessionBreakExec>(-1, rcode);
  EXPECT_EQ(rcode, 0);
  // The cancel's answer, not the end of the statement's 30 s.
  EXPECT_EQ(sleeping.get(), -1);
  EXPECT_TRUE(error.starts_with("ORA-01013")) << error;
  EXPECT_TRUE(HasLine(Protocol(), '?', "00 Выполнено: Основная сессия прервана пользователем"));
  EXPECT_EQ(Exec("Kernel", "select 1"), 0);  // the session goes on
}

// A client's DisconnectUser cancels what runs on its sessions at once: a statement of the
// kernel's own call (the disconnection does not wait behind it for the object) and one of
// another object of the client. Each call answers the cancel's failure, where waiting would
// have let the statement run its minute to its end and succeed.
TEST_F(SessionsTest, DisconnectUserCancelsTheClientsRunningStatementsAtOnce) {
  const auto active = [&](const std::string& statement) {
    for (int i = 0; i < 200 && Run("select count(*) from pg_stat_activity where datname = current_database() and query like '" +
                                   statement + "%' and state = 'active'") == "0";
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  {
    CORBA::Object_var reference = server_.NewKernelReference();
    std::unique_ptr<remote::TKernelStub> caller = KernelServer::KernelStubOf(reference);
    std::unique_ptr<remote::TKernelStub> disconnecting = KernelServer::KernelStubOf(reference);
    ASSERT_EQ(LogIn(*caller, "admin", testing::kAdminPassword).result, 0);
    std::future<int32_t> sleeping = std::async(std::launch::async, [&] {
      Variant out, out1;
      int32_t rcode = 1;
      caller->Call<&IKernel::Provider_Generic>(
          provider::testing::Request("SELECTAR", "select pg_sleep(61) from dual"), out, Variant(),
          out1, -1, rcode);
      return rcode;
    });
    active("select pg_sleep(61)");
    disconnecting->Call<&IKernel::DisconnectUser>();
    EXPECT_NE(sleeping.get(), 0);
  }
  std::string error;
  std::future<int32_t> sleeping = std::async(std::launch::async, [&] {
    return Exec("Kernel", "select pg_sleep(62)", &error);
  });
  active("select pg_sleep(62)");
  kernel_->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(sleeping.get(), -1);
  EXPECT_TRUE(error.starts_with("ORA-01013")) << error;
}

TEST_F(SessionsTest, OutdatedValueListOperationsOnlySaySo) {
  int32_t res = 1;
  kernel_->Call<&IKernel::DocFUpdateValueList>(1, 2, 0, Variant(), res);
  EXPECT_EQ(res, 0);
  kernel_->Call<&IKernel::DocFUpdateRefValuesList>(1, 2, 0, Variant(), res);
  EXPECT_EQ(res, 0);
  const std::vector<std::string> protocol = Protocol();
  EXPECT_TRUE(HasLine(protocol, '?', "00 Выполнено: Используется старая функция DocFUpdateValueList"));
  EXPECT_TRUE(
      HasLine(protocol, '?', "00 Выполнено: Используется старая функция DocFUpdateRefValuesList"));
}

TEST_F(SessionsTest, SetTransactionMakesTheMainTransactionReadOnly) {
  EXPECT_EQ(kernel_->Call<&IKernel::SetTransaction>(), 0);
  EXPECT_EQ(Insert("Kernel", 1), -1);
  kernel_->Call<&IKernel::Rollback>();
  EXPECT_EQ(Insert("Kernel", 2), 0);
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Rows(), "2");
}

TEST_F(SessionsTest, AnUnregisteredKernelRefusesSessionOperations) {
  auto kernel = server_.NewKernel();
  int32_t rcode = 1;
  const struct {
    const char* name;
    int32_t (*call)(remote::TKernelStub&, int32_t&);
  } cases[] = {
      {"DocFGetNumSession",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::DocFGetNumSession>(r); }},
      {"DocFFreeNumSession",
       [](remote::TKernelStub& k, int32_t& r) {
         return k.Call<&IKernel::DocFFreeNumSession>(1, r);
       }},
      {"SavePoint",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::SavePoint>("A", -1, r); }},
      {"RollBackTo",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::RollBackTo>("A", -1, r); }},
      {"RefreshPackages",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::RefreshPackages>(r); }},
      {"SessionBreakExec",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::SessionBreakExec>(-1, r); }},
      {"CheckSchemaID",
       [](remote::TKernelStub& k, int32_t& r) { return k.Call<&IKernel::CheckSchemaID>(0, r); }},
      {"DocFUpdateValueList",
       [](remote::TKernelStub& k, int32_t& r) {
         return k.Call<&IKernel::DocFUpdateValueList>(1, 1, 0, Variant(), r);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rcode = 1;
    EXPECT_EQ(c.call(*kernel, rcode), 0);
    EXPECT_EQ(rcode, -202);
  }
  EXPECT_EQ(kernel->Call<&IKernel::Commit>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::Rollback>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::CommitSession>(1), 0);
  EXPECT_EQ(kernel->Call<&IKernel::SetTransaction>(), orb::kStubFailure);
}

}  // namespace
}  // namespace talvex::kernel
