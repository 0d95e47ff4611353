#include "server/core/sessions/session_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/testing/test_database.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/warm_sessions.h"
#include "server/core/settings/settings.h"
#include "server/core/users/tests/users_test_support.h"
#include "server/core/users/user_protocol.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Services of the settings: 0 "Main" (the main logon), 1 "Other" (a role of its own, with the
// server role's rights, that a test can lock out), 2 "Broken" (no server there), 3 "Main
// again" (the main logon once more).
constexpr char kRole[] = "talvex_oscm_test";
constexpr char kRolePassword[] = "oscm-test-password";

class SessionManagerTest : public testing::UsersFolderTest {
 protected:
  static void SetUpTestSuite() {
    TakeRegistrationKeysAtLogOn();
    database_ = std::make_unique<talvex::testing::TestDatabase>();
    Admin(std::string("drop role if exists ") + kRole);
    Admin(std::string("create role ") + kRole + " login password '" + kRolePassword + "' in role " +
          talvex::testing::ServerRole());
  }
  static void TearDownTestSuite() {
    database_.reset();
    Admin(std::string("drop role if exists ") + kRole);
  }

  void SetUp() override {
    UsersFolderTest::SetUp();
    Start();
  }
  // Writes the settings, with `main_values` ("\"Name\"=value\n" lines) in the main key, and
  // makes the manager and the registry anew.
  void Start(const std::string& main_values = "") {
    oscm_.reset();
    users_.reset();
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
    const std::string db = Conninfo();
    const std::string role = talvex::testing::ServerRole();
    std::ofstream(dir_ / "talvex.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << key << "]\n\"ServiceName\"=\"" << db << "\"\n\"UserName\"=\"" << role << "\"\n"
        << main_values
        << key << "\\SERVICES\\a]\n\"Descr\"=\"Main\"\n\"ServiceName\"=\"" << db
        << "\"\n\"UserName\"=\"" << role << "\"\n"
        << key << "\\SERVICES\\b]\n\"Descr\"=\"Other\"\n\"ServiceName\"=\"" << db
        << "\"\n\"UserName\"=\"" << kRole << "\"\n\"Password\"=\"" << kRolePassword << "\"\n"
        << key << "\\SERVICES\\c]\n\"Descr\"=\"Broken\"\n\"ServiceName\"=\"host=" << dir_.string()
        << " port=1\"\n\"UserName\"=\"" << role << "\"\n"
        << key << "\\SERVICES\\d]\n\"Descr\"=\"Main again\"\n\"ServiceName\"=\"" << db
        << "\"\n\"UserName\"=\"" << role << "\"\n";
    SetSettingsFile(dir_ / "talvex.reg");
    oscm_ = std::make_unique<TOSCM>();
    users_ = std::make_unique<TUsers>(Root(), oscm_.get());
    oscm_->SetUsers(users_.get());
  }
  void TearDown() override {
    oscm_.reset();
    users_.reset();
    Admin(std::string("alter role ") + kRole + " login");
    UsersFolderTest::TearDown();
  }

  static std::string Conninfo() { return database_->conninfo(); }

  // Runs sql as the superuser on the cluster (its "postgres" database, or this suite's).
  static void Admin(const std::string& sql, bool suite_database = false) {
    if (suite_database) {
      database_->RunAsSuperuser(sql);
    } else {
      talvex::testing::TestDatabase::RunOnCluster(sql);
    }
  }
  // The first field of the first row of sql on a new session of the suite's database.
  static db::Value Peek(const std::string& sql) {
    db::Session s;
    s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
    db::Query q(&s);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? db::Value() : q.Field(0);
  }
  static db::Value Ask(db::Session& session, const std::string& sql) {
    db::Query q(&session);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? db::Value() : q.Field(0);
  }
  static void Terminate(int sid) {
    Admin("select pg_terminate_backend(" + std::to_string(sid) + ", 10000)");
  }
  static std::string Labels(int sid) {
    db::Session s;
    s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
    db::Query q(&s);
    q.SetSQL("select module || '|' || action || '|' || client_info from v$session where sid = :SID");
    q.DeclareVariable("SID", db::otInteger);
    q.SetVariable("SID", sid);
    q.Execute();
    return q.Eof() ? "" : q.Field(0).AsString();
  }
  size_t SessionCount(int user_num) {
    std::vector<std::shared_ptr<db::Session>> list;
    oscm_->GetUserSessions(user_num, list);
    return list.size();
  }
  // A registration's row, written as only the guard's role may.
  int NewUserLog() {
    db::Session s;
    s.LogOn(talvex::testing::GuardRole(), "", Conninfo());
    db::Query q(&s);
    q.SetSQL("insert into user_log (ct_item_id, date_logon) values (1, oracle.sysdate())"
             " returning ulog_id into :id");
    q.DeclareVariable("id", db::otInteger);
    q.Execute();
    s.Commit();
    return static_cast<int>(q.GetVariable("id").AsInteger());
  }

  static inline std::unique_ptr<talvex::testing::TestDatabase> database_;
  std::unique_ptr<TOSCM> oscm_;
  std::unique_ptr<TUsers> users_;
};

TEST_F(SessionManagerTest, SameKeyGivesTheSameLabelledSession) {
  const int n = users_->AddUser(7, "ivanov", "Иванов", "", 0, "10.0.0.1");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(kernel->Connected());
  EXPECT_EQ(kernel->Name(), "Kernel0");
  EXPECT_TRUE(kernel->ThreadSafe());
  EXPECT_TRUE(kernel->RollbackOnDisconnect());
  EXPECT_EQ(oscm_->GetSession(n, "Kernel", 0), kernel);

  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz1", 0);
  std::shared_ptr<db::Session> other_service = oscm_->GetSession(n, "Kernel", 3);
  EXPECT_NE(numbered, kernel);
  EXPECT_NE(other_service, kernel);
  EXPECT_EQ(SessionCount(n), 3u);

  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), kernel->Sid());
  EXPECT_EQ(oscm_->GetSessionSid(n, "DocFormz1"), numbered->Sid());
  EXPECT_EQ(oscm_->GetSessionSid(n, "Reports"), -1);
  EXPECT_EQ(oscm_->GetSessionSid(n + 1, "Kernel"), -1);
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|Kernel|ivanov/Kernel");
  EXPECT_EQ(Labels(numbered->Sid()), "QOR|DocFormz1|ivanov/DocFormz1");

  // A client without an active entry has an empty login in its labels.
  std::shared_ptr<db::Session> stranger = oscm_->GetSession(40, "Reports", 0);
  EXPECT_EQ(Labels(stranger->Sid()), "QOR|Reports|/Reports");

  // FreeSession takes the first of that purpose, whatever its service; holders keep a
  // logged-off session object.
  oscm_->FreeSession(n, "Kernel");
  EXPECT_FALSE(kernel->Connected());
  EXPECT_TRUE(other_service->Connected());
  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), other_service->Sid());
  oscm_->FreeSession(n, "Kernel");
  oscm_->FreeSession(n, "Kernel");  // none left: nothing happens
  EXPECT_EQ(SessionCount(n), 1u);

  oscm_->FreeAll();
  EXPECT_FALSE(numbered->Connected());
  EXPECT_FALSE(stranger->Connected());
  EXPECT_EQ(SessionCount(n), 0u);
}

TEST_F(SessionManagerTest, CallersAskingAtOnceShareOneNewSession) {
  constexpr int kThreads = 8;
  std::vector<std::future<std::shared_ptr<db::Session>>> asks;
  for (int i = 0; i < kThreads; ++i) {
    asks.push_back(std::async(std::launch::async, [&] { return oscm_->GetSession(1, "Kernel", 0); }));
  }
  std::shared_ptr<db::Session> first = asks[0].get();
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(asks[static_cast<size_t>(i)].get(), first);
  EXPECT_EQ(SessionCount(1), 1u);
}

TEST_F(SessionManagerTest, ADeadSessionIsRevivedWithItsNewSidAndLabels) {
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  const int old_sid = kernel->Sid();
  Terminate(old_sid);

  const size_t before = ServerLogSize();
  EXPECT_EQ(oscm_->GetSession(n, "Kernel", 0), kernel);
  ASSERT_TRUE(kernel->Connected());
  EXPECT_NE(kernel->Sid(), old_sid);
  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), kernel->Sid());
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|Kernel|ivanov/Kernel");
  EXPECT_EQ(SessionCount(n), 1u);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(\?\|CheckConnectionSession : 28 \(Kernel0\))")))
      << log[0];

  // The probe of the kernel's numbered-session steps does the same.
  Terminate(kernel->Sid());
  EXPECT_TRUE(oscm_->CheckConnectionSession(kernel.get()));
  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), kernel->Sid());
}

TEST_F(SessionManagerTest, FindSessionJoinsOnlyASessionTheManagerHolds) {
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "");
  EXPECT_EQ(oscm_->FindSession(n, "Kernel", 0), nullptr);  // nothing is logged on for it
  EXPECT_EQ(SessionCount(n), 0u);
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  EXPECT_EQ(oscm_->FindSession(n, "Kernel", 0), kernel);
  EXPECT_EQ(oscm_->FindSession(n, "Kernel", 3), nullptr);  // another service's key
  Terminate(kernel->Sid());
  EXPECT_EQ(oscm_->FindSession(n, "Kernel", 0), kernel);  // revived, as GetSession does
  EXPECT_TRUE(kernel->Connected());
  oscm_->FreeSession(n, "Kernel");
  EXPECT_EQ(oscm_->FindSession(n, "Kernel", 0), nullptr);
  EXPECT_EQ(SessionCount(n), 0u);
}

TEST_F(SessionManagerTest, ARevivalThatCannotLogOnAppendsAnUnconnectedSession) {
  std::shared_ptr<db::Session> old = oscm_->GetSession(2, "Kernel", 1);
  ASSERT_TRUE(old->Connected());
  Admin(std::string("alter role ") + kRole + " nologin");
  Terminate(old->Sid());

  const size_t before = ServerLogSize();
  std::shared_ptr<db::Session> replacement = oscm_->GetSession(2, "Kernel", 1);
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement, old);
  EXPECT_FALSE(replacement->Connected());
  std::vector<std::shared_ptr<db::Session>> list;
  oscm_->GetUserSessions(2, list);
  EXPECT_EQ(list, (std::vector<std::shared_ptr<db::Session>>{old, replacement}));
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].rfind("?|CheckConnectionSession(Logon) : ", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("?|OSControl : Error during Logon() : ", 0), 0u) << log[2];

  // Once the database lets it in again, the old one comes back first.
  Admin(std::string("alter role ") + kRole + " login");
  EXPECT_EQ(oscm_->GetSession(2, "Kernel", 1), old);
  EXPECT_TRUE(old->Connected());
}

TEST_F(SessionManagerTest, AnUnknownConnectionIdNeverLogsOn) {
  const size_t before = ServerLogSize();
  std::shared_ptr<db::Session> s = oscm_->GetSession(3, "Kernel", 99);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Connected());
  EXPECT_EQ(s->LogonUsername(), "");
  EXPECT_EQ(oscm_->GetSessionSid(3, "Kernel"), 0);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "?|OSControl : Error during Logon() : no database service with connection id 99");

  // Asked again, the probe refuses to log on with nothing, and another control follows.
  EXPECT_NE(oscm_->GetSession(3, "Kernel", 99), s);
  log = ServerLog(before);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1],
            "?|CheckConnectionSession(Logon) : no database service with connection id 99 (Kernel3)");
  EXPECT_EQ(SessionCount(3), 2u);

  EXPECT_FALSE(oscm_->TestConnection(99));
  EXPECT_EQ(oscm_->ServiceSession(-1), nullptr);
  EXPECT_EQ(ServerLog(before).size(), 3u);  // no service: no line
}

TEST_F(SessionManagerTest, ServicesAndConnectionChoices) {
  EXPECT_EQ(oscm_->Services().size(), 4u);
  EXPECT_EQ(oscm_->FindConnectionByDescr("Other"), 1);
  EXPECT_EQ(oscm_->FindConnectionByDescr("other"), -2);
  EXPECT_EQ(oscm_->FindConnectionByDescr(""), -2);
  EXPECT_EQ(oscm_->MainConnectionId(), 0);  // the first service of the main logon

  struct Case {
    int user, choice, conn;
  };
  const Case cases[] = {
      {10, -1, 3},  // new record: the last service of the main logon
      {10, 0, 3},   // any record of the client
      {10, 2, 2},   // no record of 2 yet: a new one
      {10, -5, 3},  // the first record
      {10, 2, 2},
      {11, 0, 0},   // a new record of 0
      {12, 7, 7},   // taken as given, service or not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + std::to_string(c.choice));
    EXPECT_EQ(oscm_->GetUserConnection(c.user, c.choice), c.conn);
  }

  EXPECT_TRUE(oscm_->TestConnection(0));
  std::shared_ptr<db::Session> service = oscm_->ServiceSession(1);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(service->Connected());
  EXPECT_TRUE(service->ThreadSafe());
  EXPECT_TRUE(service->RollbackOnDisconnect());
  EXPECT_EQ(Ask(*service, "select current_user").AsString(), kRole);

  const size_t before = ServerLogSize();
  EXPECT_FALSE(oscm_->TestConnection(2));
  EXPECT_EQ(oscm_->ServiceSession(2), nullptr);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("?|Проверка подключения : Error during Logon() : ORA-", 0), 0u) << log[0];
}

// A service test or a login on a named service used to log on anew each time: a hundred tests
// now open no connection, and the kept session is revived when its backend went away.
TEST_F(SessionManagerTest, ServiceTestsReuseOneSessionAndReviveIt) {
  const auto backends = [] {
    return Peek("select count(*) from pg_stat_activity where usename = '" + std::string(kRole) +
                "' and datname = current_database()").AsInteger();
  };
  ASSERT_TRUE(oscm_->TestConnection(0));
  const std::int64_t before = backends();
  const int sid = oscm_->ServiceSession(0)->Sid();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(oscm_->TestConnection(0));
  EXPECT_EQ(backends(), before);
  EXPECT_EQ(oscm_->ServiceSession(0)->Sid(), sid);

  Terminate(sid);
  EXPECT_TRUE(oscm_->TestConnection(0));
  EXPECT_NE(oscm_->ServiceSession(0)->Sid(), sid);
  EXPECT_EQ(backends(), before);
}

// Callers at once get sessions of their own (logins authenticate side by side), at most eight
// a service; a ninth waits for one to come back, and those that came back are lent again.
TEST_F(SessionManagerTest, ServiceSessionsAreLentOneCallerAtATime) {
  std::vector<std::shared_ptr<db::Session>> lent;
  std::set<int> sids;
  for (int i = 0; i < 8; ++i) {
    lent.push_back(oscm_->ServiceSession(0));
    ASSERT_NE(lent.back(), nullptr);
    sids.insert(lent.back()->Sid());
  }
  EXPECT_EQ(sids.size(), 8u);
  auto ninth = std::async(std::launch::async, [&] { return oscm_->ServiceSession(0)->Sid(); });
  EXPECT_EQ(ninth.wait_for(200ms), std::future_status::timeout);
  const int back = lent.back()->Sid();
  lent.pop_back();
  EXPECT_EQ(ninth.get(), back);
  lent.clear();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(sids.contains(oscm_->ServiceSession(0)->Sid()));
}

TEST_F(SessionManagerTest, RefreshPackagesOnlyForTheThreeMarkers) {
  const int n = users_->AddUser(77, "ivanov", "", "", 0, "");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz1", 0);
  std::shared_ptr<db::Session> stranger = oscm_->GetSession(n + 1, "Kernel", 0);

  // The real road: a DOCUMENTS routine on an unregistered session.
  std::string error;
  try {
    Ask(*kernel, "select documents.registered_user_id()");
  } catch (const db::OracleError& e) {
    error = e.what();
  }
  EXPECT_EQ(error.rfind("ORA-20007: user must be registred", 0), 0u) << error;

  struct Case {
    std::string text;
    bool refreshed;
  };
  const Case cases[] = {
      {error, true},
      {"ORA-04061: existing state of package body \"DOCUMENTS\" has been invalidated", true},
      {"ORA-06508: PL/SQL: could not find\nORA-04068: existing state of packages has been discarded",
       true},
      {"ORA-20007: user must be registered", false},
      {"ORA-04060: insufficient privileges", false},
      {"ORA-00942: table or view does not exist", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (auto* s : {kernel.get(), numbered.get(), stranger.get()}) {
      Ask(*s, "select documents.register_user(user_id$ => 999, register_regime$ => 2, key$ => '" +
                  s->LogOnKey() + "')");
    }
    // Work in progress on the client's sessions is rolled back by a refresh.
    Ask(*kernel, "insert into user_log_events (ulog_id, ct_item_id) values (1, 1)");
    bool refreshed = !c.refreshed;
    EXPECT_TRUE(oscm_->RefreshPackages(n, c.text, refreshed));
    EXPECT_EQ(refreshed, c.refreshed);
    const int expected = c.refreshed ? 77 : 999;
    EXPECT_EQ(Ask(*kernel, "select documents.registered_user_id()").AsInteger(), expected);
    EXPECT_EQ(Ask(*numbered, "select documents.registered_user_id()").AsInteger(), expected);
    EXPECT_EQ(Ask(*numbered, "select documents.register_regime()").AsInteger(), c.refreshed ? 1 : 2);
    EXPECT_EQ(Ask(*kernel, "select count(*) from user_log_events").AsInteger(), c.refreshed ? 0 : 1);
    EXPECT_EQ(Ask(*stranger, "select documents.registered_user_id()").AsInteger(), 999);
    kernel->Rollback();
  }

  // A session that fails the refresh: false, not refreshed, logged.
  Terminate(numbered->Sid());
  const size_t before = ServerLogSize();
  bool refreshed = true;
  EXPECT_FALSE(oscm_->RefreshPackages(n, "ORA-04068", refreshed));
  EXPECT_FALSE(refreshed);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|OSCM : Error during RefreshPackages() : ORA-", 0), 0u) << log[0];
}

TEST_F(SessionManagerTest, LogOffUserClosesEverySessionOfTheClient) {
  const int ulog = NewUserLog();
  const int untouched = NewUserLog();
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(4, "Kernel", 0);
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(4, "DocFormz1", 0);
  std::shared_ptr<db::Session> reports = oscm_->GetSession(4, "Reports", 0);
  std::shared_ptr<db::Session> other = oscm_->GetSession(5, "Kernel", 0);
  // Rolled back, not committed.
  Ask(*reports, "insert into user_log_events (ulog_id, ct_item_id) values (4, 4)");

  // The first session's connection is gone under its open transaction: its log-off fails, the
  // others still go.
  Ask(*kernel, "insert into user_log_events (ulog_id, ct_item_id) values (4, 4)");
  Terminate(kernel->Sid());
  const size_t before = ServerLogSize();
  oscm_->LogOffUser(4, ulog);
  EXPECT_FALSE(kernel->Connected());
  EXPECT_FALSE(numbered->Connected());
  EXPECT_FALSE(reports->Connected());
  EXPECT_TRUE(other->Connected());
  EXPECT_EQ(SessionCount(4), 0u);
  EXPECT_EQ(SessionCount(5), 1u);
  EXPECT_EQ(oscm_->GetSessionSid(4, "Reports"), -1);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|OSControl : Error during LogOff() : ORA-", 0), 0u) << log[0];

  EXPECT_EQ(Peek("select count(*) from user_log where ulog_id = " + std::to_string(ulog) +
                 " and date_logoff is not null")
                .AsInteger(),
            1);
  EXPECT_EQ(Peek("select count(*) from user_log_events where ct_item_id = 4").AsInteger(), 0);

  // A user_log id of 0 stamps nothing.
  oscm_->LogOffUser(5, 0);
  EXPECT_FALSE(other->Connected());
  EXPECT_TRUE(Peek("select date_logoff from user_log where ulog_id = " + std::to_string(untouched))
                  .IsNull());
}

// Which client a backend serves is the manager's own record of the sessions it opened: a label
// that says otherwise (any SQL on a session can set one) changes nothing.
TEST_F(SessionManagerTest, BackendsAreKnownByTheSessionsOpenedNotByLabels) {
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "");
  const int m = users_->AddUser(8, "petrov", "", "", 0, "");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz1", 0);
  std::shared_ptr<db::Session> other = oscm_->GetSession(m, "Kernel", 0);
  EXPECT_EQ(oscm_->UserOfBackend(kernel->Sid()), n);
  EXPECT_EQ(oscm_->UserOfBackend(numbered->Sid()), n);
  EXPECT_EQ(oscm_->UserOfBackend(other->Sid()), m);
  EXPECT_EQ(oscm_->BackendsOf(n), (std::vector<int>{kernel->Sid(), numbered->Sid()}));

  // A session of no client's, labelled as the first client's: nobody's.
  db::Session stranger;
  stranger.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  stranger.SetLabels({{"module", "QOR"}, {"action", "1"}, {"client_info", "ivanov/Kernel"}});
  for (const int sid : {stranger.Sid(), 0, -1}) EXPECT_EQ(oscm_->UserOfBackend(sid), -1) << sid;

  // A revived session is known by its new backend, a logged-off client's by none.
  const int old_sid = kernel->Sid();
  Terminate(old_sid);
  ASSERT_TRUE(oscm_->CheckConnectionSession(kernel.get()));
  EXPECT_EQ(oscm_->UserOfBackend(kernel->Sid()), n);
  EXPECT_EQ(oscm_->UserOfBackend(old_sid), -1);
  oscm_->LogOffUser(n, 0);
  EXPECT_EQ(oscm_->UserOfBackend(numbered->Sid()), -1);
  EXPECT_TRUE(oscm_->BackendsOf(n).empty());
}

// A guard session is the guard's role on the service's database: a step commits there, a
// failed one leaves nothing, and a service that does not exist lends none.
TEST_F(SessionManagerTest, GuardStepsRunAsTheGuardAndCommitOrLeaveNothing) {
  EXPECT_EQ(OnGuardSession(*oscm_, 0, [](db::Session& guard) { return Ask(guard, "select current_user"); })
                .AsString(),
            talvex::testing::GuardRole());
  const int ulog = OnGuardSession(*oscm_, 0, [](db::Session& guard) {
    db::Query q(&guard);
    q.SetSQL("insert into user_log (ct_item_id) values (71) returning ulog_id into :id");
    q.DeclareVariable("id", db::otInteger);
    q.Execute();
    return static_cast<int>(q.GetVariable("id").AsInteger());
  });
  EXPECT_EQ(Peek("select ct_item_id from user_log where ulog_id = " + std::to_string(ulog)).AsInteger(), 71);
  EXPECT_THROW(OnGuardSession(*oscm_, 0,
                              [](db::Session& guard) {
                                Ask(guard, "insert into user_log (ct_item_id) values (72)");
                                throw std::runtime_error("step failed");
                              }),
               std::runtime_error);
  // The next loan finds no work of the failed step pending, to be committed with its own.
  OnGuardSession(*oscm_, 0, [](db::Session& guard) { Ask(guard, "select 1"); });
  EXPECT_EQ(Peek("select count(*) from user_log where ct_item_id = 72").AsInteger(), 0);
  try {
    OnGuardSession(*oscm_, 99, [](db::Session&) {});
    ADD_FAILURE() << "no service 99";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kNoGuardSession);
  }
  // The server's own role writes no registration's row.
  std::shared_ptr<db::Session> service = oscm_->ServiceSession(0);
  EXPECT_THROW(Ask(*service, "insert into user_log (ct_item_id) values (73)"), db::OracleError);
}

TEST_F(SessionManagerTest, LogUserWritesAnAuditRowInTheCallersTransaction) {
  const int n = users_->AddUser(77, "ivanov", "", "", 0, "");
  users_->SetUlogId(n, 555);
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);

  users_->LogUser(n, "Открытие", 123, kernel.get(), "Документ");
  EXPECT_EQ(Peek("select count(*) from user_log_events").AsInteger(), 0);
  kernel->Commit();
  db::Session s;
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  db::Query q(&s);
  q.SetSQL("select ulog_id, ct_item_id, sid, action_name, object_name, document_id, "
           "event_start_date from user_log_events");
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field("ulog_id").AsInteger(), 555);
  EXPECT_EQ(q.Field("ct_item_id").AsInteger(), 77);
  EXPECT_EQ(q.Field("sid").AsInteger(), kernel->Sid());
  EXPECT_EQ(q.Field("action_name").AsString(), "Открытие");
  EXPECT_EQ(q.Field("object_name").AsString(), "Документ");
  EXPECT_EQ(q.Field("document_id").AsInteger(), 123);
  EXPECT_FALSE(q.FieldIsNull("event_start_date"));

  // Not a managed session, or no client: nothing.
  const size_t before = ServerLogSize();
  users_->LogUser(n, "x", 1, &s, "y");
  users_->LogUser(-1, "x", 1, kernel.get(), "y");
  kernel->Commit();
  EXPECT_EQ(Peek("select count(*) from user_log_events").AsInteger(), 1);
  EXPECT_EQ(ServerLogSize(), before);
  users_->LogUser(9, "x", 1, kernel.get(), "y");
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|[9] USRMGR : Error during LogUser() : ", 0), 0u) << log[0];
}

TEST_F(SessionManagerTest, DropUserEndsTheClientsSessions) {
  const int ulog = NewUserLog();
  const int n = users_->AddUser(77, "ivanov", "", "", 0, "");
  users_->SetUlogId(n, ulog);
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz2", 0);
  EXPECT_TRUE(users_->DropUser(n, false));
  EXPECT_FALSE(kernel->Connected());
  EXPECT_FALSE(numbered->Connected());
  EXPECT_FALSE(Peek("select date_logoff from user_log where ulog_id = " + std::to_string(ulog))
                   .IsNull());
  EXPECT_TRUE(fs::exists(FinishedProtocolName(users_->GetLogFileName(n))));

  // A statement still running on a session that goes (a client dropped inside its call, one
  // that disconnects while another of its objects is inside one, an object released while
  // another one uses the session) is cancelled instead of holding the thread that ends it.
  struct Case {
    const char* how;
    std::function<void(int)> end;
  };
  const Case cases[] = {
      {"dropped", [&](int number) { EXPECT_TRUE(users_->DropUser(number, true)); }},
      {"disconnected", [&](int number) { EXPECT_TRUE(users_->DropUser(number, false)); }},
      {"released", [&](int number) { oscm_->FreeSession(number, "Kernel"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int hung = users_->AddUser(78, "petrov", "", "", 0, "");
    std::shared_ptr<db::Session> busy = oscm_->GetSession(hung, "Kernel", 0);
    auto call = std::async(std::launch::async, [&] {
      try {
        Ask(*busy, "select pg_sleep(60)");
        return std::string("finished");
      } catch (const db::OracleError& e) {
        return std::string(e.what());
      }
    });
    while (Peek("select count(*) from pg_stat_activity where datname = current_database()"
                " and query like 'select pg_sleep(60)%' "
                "and state = 'active'")
               .AsInteger() == 0) {
      std::this_thread::sleep_for(10ms);
    }
    c.end(hung);
    // The cancel's answer, not the end of the statement's minute.
    EXPECT_EQ(call.get().rfind("ORA-01013", 0), 0u);
    EXPECT_FALSE(busy->Connected());
    users_->DropUser(hung, false);
  }
}

// Numbered sessions are capped per client, over every service and every caller; the main,
// reports and other clients' sessions are not counted.
TEST_F(SessionManagerTest, NumberedSessionsStopAtTheCap) {
  Start("\"MaxNumberedSessions\"=dword:00000003\n");
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "");
  ASSERT_TRUE(oscm_->GetSession(n, "Kernel", 0)->Connected());
  std::shared_ptr<db::Session> first = oscm_->GetSession(n, "DocFormz1", 0);
  ASSERT_TRUE(oscm_->GetSession(n, "DocFormz2", 3)->Connected());
  ASSERT_TRUE(oscm_->GetSession(n, "DocFormz7", 0)->Connected());

  const size_t before = ServerLogSize();
  EXPECT_EQ(oscm_->GetSession(n, "DocFormz8", 0), nullptr);
  EXPECT_EQ(oscm_->GetSession(n, "DocFormz2", 0), nullptr);  // the same number elsewhere is new
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "!|[" + std::to_string(n) +
                        "] OSCM : Сессия DocFormz8 не открыта: нумерованных сессий клиента уже 3"
                        " (MaxNumberedSessions = 3)");
  EXPECT_EQ(SessionCount(n), 4u);
  // What the client holds is still given, and so are the sessions that are not numbered.
  EXPECT_EQ(oscm_->GetSession(n, "DocFormz1", 0), first);
  EXPECT_TRUE(oscm_->GetSession(n, "Reports", 0)->Connected());
  EXPECT_TRUE(oscm_->GetSession(40, "DocFormz8", 0)->Connected());

  // A freed one makes room for the next.
  oscm_->FreeSession(n, "DocFormz7");
  EXPECT_TRUE(oscm_->GetSession(n, "DocFormz8", 0)->Connected());
  EXPECT_EQ(oscm_->GetSession(n, "DocFormz9", 0), nullptr);

  // Callers coming together cannot pass the cap side by side.
  const int m = users_->AddUser(8, "petrov", "", "", 0, "");
  std::vector<std::future<std::shared_ptr<db::Session>>> asks;
  for (int i = 1; i <= 8; ++i) {
    asks.push_back(std::async(std::launch::async, [this, m, i] {
      return oscm_->GetSession(m, "DocFormz" + std::to_string(i), 0);
    }));
  }
  int given = 0;
  for (auto& ask : asks) given += ask.get() != nullptr;
  EXPECT_EQ(given, 3);
  EXPECT_EQ(Peek("select count(*) from v$session where client_info like 'petrov/DocFormz%'").AsInteger(), 3);
}

// The sessions of one contact are capped over all its registrations, whatever their purpose;
// other contacts' are not counted, and a registration that ends makes room.
TEST_F(SessionManagerTest, AContactsSessionsStopAtTheCapOverAllItsRegistrations) {
  Start("\"MaxContactSessions\"=dword:00000004\n");
  const int first = users_->AddUser(7, "ivanov", "", "", 0, "");
  const int second = users_->AddUser(7, "ivanov", "", "", 0, "");
  const int other = users_->AddUser(8, "petrov", "", "", 0, "");
  std::vector<std::shared_ptr<db::Session>> held;  // "Reports" in use counts as any other
  for (const char* purpose : {"Kernel", "DocFormz1", "Reports"}) {
    held.push_back(oscm_->GetSession(first, purpose, 0));
    ASSERT_TRUE(held.back()->Connected()) << purpose;
  }
  ASSERT_TRUE(oscm_->GetSession(second, "Kernel", 0)->Connected());

  const size_t before = ServerLogSize();
  EXPECT_EQ(oscm_->GetSession(second, "DocFormz1", 0), nullptr);
  EXPECT_EQ(oscm_->GetSession(first, "Kernel", 3), nullptr);
  const int third = users_->AddUser(7, "ivanov", "", "", 0, "");
  EXPECT_EQ(oscm_->GetSession(third, "Kernel", 0), nullptr);  // a new login of the contact
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "!|[" + std::to_string(second) +
                        "] OSCM : Сессия DocFormz1 не открыта: сессий пользователя 7 уже 4"
                        " (MaxContactSessions = 4)");
  // What the clients hold is still given, and other contacts are not counted.
  EXPECT_TRUE(oscm_->GetSession(second, "Kernel", 0)->Connected());
  for (const char* purpose : {"Kernel", "DocFormz1", "DocFormz2", "Reports"}) {
    EXPECT_TRUE(oscm_->GetSession(other, purpose, 0)->Connected()) << purpose;
  }

  held.clear();
  EXPECT_TRUE(users_->DropUser(first, false));
  EXPECT_TRUE(oscm_->GetSession(third, "Kernel", 0)->Connected());
  EXPECT_TRUE(oscm_->GetSession(second, "DocFormz1", 0)->Connected());

  // Registrations asking together cannot pass the cap side by side.
  std::vector<int> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(users_->AddUser(9, "sidorov", "", "", 0, ""));
  std::vector<std::future<std::shared_ptr<db::Session>>> asks;
  for (int i = 0; i < 12; ++i) {
    asks.push_back(std::async(std::launch::async, [this, &clients, i] {
      return oscm_->GetSession(clients[i % 4], i < 4 ? "Kernel" : "DocFormz" + std::to_string(i), 0);
    }));
  }
  int given = 0;
  for (auto& ask : asks) given += ask.get() != nullptr;
  EXPECT_EQ(given, 4);
  EXPECT_EQ(Peek("select count(*) from v$session where client_info like 'sidorov/%'").AsInteger(), 4);
}

// A "Reports" session kept between a client's calls counts, but at the cap, idle, it is logged
// off to make room for a session its contact needs; one in use, or a session of another
// purpose, is not.
TEST_F(SessionManagerTest, AnIdleKeptReportsSessionGivesWayAtTheContactsCap) {
  Start("\"MaxContactSessions\"=dword:00000003\n");
  const int first = users_->AddUser(7, "ivanov", "", "", 0, "");
  const int second = users_->AddUser(7, "ivanov", "", "", 0, "");
  const std::shared_ptr<db::Session> kernels[] = {oscm_->GetSession(first, "Kernel", 0),
                                                  oscm_->GetSession(second, "Kernel", 0)};
  std::shared_ptr<db::Session> reports = oscm_->GetSession(first, "Reports", 0);
  ASSERT_TRUE(reports->Connected());
  EXPECT_EQ(oscm_->GetSession(second, "Reports", 0), nullptr);  // the first's is in use

  reports.reset();  // kept by the manager alone
  const int kept_sid = oscm_->GetSessionSid(first, "Reports");
  reports = oscm_->GetSession(second, "Reports", 0);
  ASSERT_NE(reports, nullptr);
  EXPECT_TRUE(reports->Connected());
  EXPECT_EQ(oscm_->GetSessionSid(first, "Reports"), -1);
  // The kept one's backend goes (its end is the database's to finish).
  const std::string kept = "select count(*) from pg_stat_activity where pid = " + std::to_string(kept_sid);
  for (int i = 0; i < 200 && Peek(kept).AsInteger() > 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Peek(kept).AsInteger(), 0);

  // Numbered sessions are no client's cache: an idle one stays, and the request is refused.
  reports.reset();
  oscm_->FreeSession(second, "Reports");
  ASSERT_NE(oscm_->GetSession(first, "DocFormz1", 0), nullptr);
  EXPECT_EQ(oscm_->GetSession(second, "DocFormz1", 0), nullptr);
}

// A session the manager let go can never log on again, whoever holds it: not through a
// reconnection after a log-off that failed on a lost connection, nor after a holder logged it
// off itself before the manager freed it.
TEST_F(SessionManagerTest, ASessionLetGoNeverLogsOnAgain) {
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz1", 0);
  std::shared_ptr<db::Session> freed = oscm_->GetSession(n, "DocFormz2", 0);

  freed->LogOff();
  oscm_->FreeSession(n, "DocFormz2");
  Terminate(numbered->Sid());  // its rollback at the log-off fails
  oscm_->LogOffUser(n, 0);
  for (const auto& session : {kernel, numbered, freed}) {
    SCOPED_TRACE(session->Name());
    EXPECT_EQ(session->LogonUsername(), "");
    EXPECT_EQ(session->CheckConnection(true), db::ccError);
    EXPECT_EQ(oscm_->CheckSession(session.get(), TOSCM::Probe::kRoundTrip), db::ccError);
    EXPECT_FALSE(session->Connected());
  }
  EXPECT_EQ(Peek("select count(*) from v$session where client_info like 'ivanov/%'").AsInteger(), 0);
}

// A revived session is whole again: its client's action label and registration in DOCUMENTS,
// as a login and the numbered-session steps leave them. The cheap check makes no round trip
// while the session knows of no loss.
TEST_F(SessionManagerTest, ARevivedSessionGetsItsClientsLabelsAndRegistrationBack) {
  const int ulog = NewUserLog();
  const int n = users_->AddUser(77, "ivanov", "", "", 0, "");
  users_->SetUlogId(n, ulog);
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  LabelSession(*kernel, "QOR", std::to_string(ulog), "ivanov/Kernel");
  Ask(*kernel, "select documents.register_user(user_id$ => 77, register_regime$ => 2, key$ => '" +
                   kernel->LogOnKey() + "')");
  kernel->Commit();

  EXPECT_EQ(oscm_->CheckSession(kernel.get(), TOSCM::Probe::kLostOnly), db::ccOK);
  const int old_sid = kernel->Sid();
  Terminate(old_sid);  // returns once the backend has ended
  EXPECT_EQ(oscm_->CheckSession(kernel.get(), TOSCM::Probe::kLostOnly), db::ccReconnected);
  EXPECT_NE(kernel->Sid(), old_sid);
  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), kernel->Sid());
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|" + std::to_string(ulog) + "|ivanov/Kernel");
  EXPECT_EQ(Ask(*kernel, "select documents.registered_user_id()").AsInteger(), 77);
  EXPECT_EQ(Ask(*kernel, "select documents.register_regime()").AsInteger(), 1);
  EXPECT_EQ(oscm_->CheckSession(kernel.get(), TOSCM::Probe::kLostOnly), db::ccOK);

  // A session the manager does not hold gets the access layer's check, also only when lost.
  auto plain = std::make_unique<db::Session>();
  plain->LogOn(talvex::testing::ServerRole(), "", Conninfo());
  EXPECT_EQ(oscm_->CheckSession(plain.get(), TOSCM::Probe::kLostOnly), db::ccOK);
  Terminate(plain->Sid());
  EXPECT_EQ(oscm_->CheckSession(plain.get(), TOSCM::Probe::kLostOnly), db::ccReconnected);
  EXPECT_EQ(oscm_->CheckSession(nullptr, TOSCM::Probe::kLostOnly), db::ccError);

  // An ended client's revived session gets neither back.
  std::shared_ptr<db::Session> stranger = oscm_->GetSession(40, "Reports", 0);
  Terminate(stranger->Sid());
  EXPECT_EQ(oscm_->CheckSession(stranger.get(), TOSCM::Probe::kRoundTrip), db::ccReconnected);
  EXPECT_EQ(Labels(stranger->Sid()), "QOR|Reports|/Reports");
}

// A session whose backend was ended for a reason its client has not heard (here the set-back
// at its call's end failed: temporary tables on a raised temp_buffers) passes the manager's
// probe as it is: the probe is not what hears why, the next statement is, and the check after
// it revives the session.
TEST_F(SessionManagerTest, AProbeLeavesAnEndedBackendsReasonToItsNextUse) {
  const int n = users_->AddUser(78, "ivanov", "", "", 0, "");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  const int old_sid = kernel->Sid();
  {
    call::Scope client_call(std::make_shared<call::Holder>(), -1, true);
    Ask(*kernel, "begin execute 'set temp_buffers = ''8MB'''; execute 'create temp table kept_rows (n integer)';"
                 " execute 'insert into kept_rows values (1)'; end;");
  }
  EXPECT_EQ(oscm_->CheckSession(kernel.get(), TOSCM::Probe::kRoundTrip), db::ccOK);
  EXPECT_TRUE(kernel->EndReasonPending());
  try {
    Ask(*kernel, "select 'x' from dual");
    ADD_FAILURE() << "the session went on";
  } catch (const db::OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 28) << e.what();
  }
  EXPECT_EQ(oscm_->CheckSession(kernel.get(), TOSCM::Probe::kLostOnly), db::ccReconnected);
  EXPECT_NE(kernel->Sid(), old_sid);
}

// Warm sessions: the manager keeps sessions logged on ahead of need and hands them to new
// "Kernel" sessions. The warm-up here notes each backend it warms.
class WarmSessionTest : public SessionManagerTest {
 protected:
  void KeepWarm(std::size_t per_service) {
    oscm_->KeepWarmSessions(per_service, 1, [this](db::Session& session) {
      std::lock_guard lock(mutex_);
      warmed_.insert(session.Sid());
    });
  }
  // Waits until the main service has `count` warm sessions ready.
  bool WaitReady(std::size_t count) {
    for (int i = 0; i < 200; ++i) {
      if (oscm_->WarmReady(0) >= count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool Warmed(int sid) {
    std::lock_guard lock(mutex_);
    return warmed_.contains(sid);
  }
  std::set<int> WarmedNow() {
    std::lock_guard lock(mutex_);
    return warmed_;
  }

  std::mutex mutex_;
  std::set<int> warmed_;
};

TEST_F(WarmSessionTest, AWarmSessionCarriesTheClientsNameLabelsAndSid) {
  KeepWarm(2);
  ASSERT_TRUE(WaitReady(2));
  const int n = users_->AddUser(7, "ivanov", "Иванов", "", 0, "10.0.0.1");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(kernel->Connected());
  EXPECT_TRUE(Warmed(kernel->Sid()));
  EXPECT_EQ(kernel->Name(), "Kernel" + std::to_string(n));
  EXPECT_TRUE(kernel->ThreadSafe());
  EXPECT_TRUE(kernel->RollbackOnDisconnect());
  EXPECT_EQ(oscm_->GetSessionSid(n, "Kernel"), kernel->Sid());
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|Kernel|ivanov/Kernel");
  // Only the clients' main sessions come from the stock.
  std::shared_ptr<db::Session> numbered = oscm_->GetSession(n, "DocFormz1", 0);
  ASSERT_NE(numbered, nullptr);
  EXPECT_FALSE(Warmed(numbered->Sid()));
}

TEST_F(WarmSessionTest, AWarmSessionIsNeverHandedOutTwice) {
  KeepWarm(2);
  ASSERT_TRUE(WaitReady(2));
  std::set<int> handed;
  std::vector<int> clients;
  // More clients than the stock holds, one leaving before the next ones come: each gets a
  // backend of its own, and the one that left is given to nobody.
  for (int i = 0; i < 5; ++i) {
    const int n = users_->AddUser(10 + i, "user" + std::to_string(i), "", "", 0, "10.0.0.1");
    clients.push_back(n);
    std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
    ASSERT_NE(kernel, nullptr);
    ASSERT_TRUE(kernel->Connected());
    EXPECT_TRUE(handed.insert(kernel->Sid()).second) << "backend " << kernel->Sid() << " handed twice";
    if (i == 1) {
      const int left = kernel->Sid();
      kernel.reset();
      oscm_->FreeSession(n, "Kernel");
      ASSERT_TRUE(WaitReady(2));
      EXPECT_EQ(Peek("select count(*) from pg_stat_activity where pid = " + std::to_string(left)).AsInteger(),
                0);
    }
  }
  for (int n : clients) {
    std::vector<std::shared_ptr<db::Session>> mine;
    oscm_->GetUserSessions(n, mine);
    ASSERT_LE(mine.size(), 1u);
  }
}

// Logins one after another, none waiting for a backend of its own, leave room for the refill:
// the stock refills while they go on, and is full again once they pause.
TEST_F(WarmSessionTest, AStockRefillsWhileLoginsGoOn) {
  KeepWarm(4);
  ASSERT_TRUE(WaitReady(4));
  const std::size_t first_stock = WarmedNow().size();
  int warm_handed = 0;
  for (int i = 0; i < 30; ++i) {
    const int n = users_->AddUser(20 + i, "user" + std::to_string(i), "", "", 0, "10.0.0.1");
    std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
    ASSERT_NE(kernel, nullptr);
    if (Warmed(kernel->Sid())) ++warm_handed;
    kernel.reset();
    oscm_->FreeSession(n, "Kernel");
    users_->DropUser(n, false);
    std::this_thread::sleep_for(50ms);
  }
  // Without a refill while they went on, the stock would have run dry after its first four.
  EXPECT_GT(static_cast<std::size_t>(warm_handed), first_stock);
  EXPECT_TRUE(WaitReady(4));
}

// Logins that found the stock empty log backends of their own on: while a few of them wait,
// no refill competes with them; once they have theirs, the stock fills.
TEST_F(WarmSessionTest, ARefillGivesWayWhileAFewLoginsWaitForBackendsOfTheirOwn) {
  TSConnect service;
  service.UserName = talvex::testing::ServerRole();
  service.ServiceName = Conninfo();
  std::atomic<int> warmed{0};
  WarmSessions warm(4, 1, [&](db::Session&) { ++warmed; });
  // Asked for the first time: the stock is empty, and each of these logins waits.
  std::vector<WarmSessions::Taken> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(warm.Take(service));
    EXPECT_EQ(waiting.back().session, nullptr);
  }
  // A refill may have begun before all three were counted (one, in practice); no other begins.
  std::this_thread::sleep_for(300ms);
  const int begun = warmed;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(warmed, begun);
  EXPECT_LT(warm.Ready(0), 4u);
  waiting.clear();
  for (int i = 0; i < 200 && warm.Ready(0) < 4; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(warm.Ready(0), 4u);
}

TEST_F(WarmSessionTest, AKilledWarmSessionIsNotHandedOut) {
  KeepWarm(2);
  ASSERT_TRUE(WaitReady(2));
  const std::set<int> killed = WarmedNow();
  for (int sid : killed) Terminate(sid);
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "10.0.0.1");
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(kernel->Connected());
  EXPECT_FALSE(killed.contains(kernel->Sid()));
  EXPECT_EQ(Ask(*kernel, "select 'x' from dual").AsString(), "x");
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|Kernel|ivanov/Kernel");
}

TEST_F(WarmSessionTest, AWarmUpThatFailsKeepsNoSession) {
  oscm_->KeepWarmSessions(2, 1, [](db::Session&) { throw std::runtime_error("not fit"); });
  const int n = users_->AddUser(7, "ivanov", "", "", 0, "10.0.0.1");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(oscm_->WarmReady(0), 0u);
  std::shared_ptr<db::Session> kernel = oscm_->GetSession(n, "Kernel", 0);
  ASSERT_NE(kernel, nullptr);
  EXPECT_TRUE(kernel->Connected());
  EXPECT_EQ(Labels(kernel->Sid()), "QOR|Kernel|ivanov/Kernel");
}

}  // namespace
}  // namespace talvex::core
