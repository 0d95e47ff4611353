#include "server/core/host/notvisi_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "platform/db/query.h"
#include "platform/testing/silent_listener.h"
#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/core/log/log_file.h"
#include "server/core/settings/settings.h"
#include "server/core/log/tests/stamp_free_lines.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

struct FakeUsers : HostUsers {
  int DropDeadUsers() override {
    if (fail) throw std::runtime_error("boom");
    return drop;
  }
  void IncrementTicks() override { ++ticks; }
  int GetCount() override { return count; }
  int count = 0, drop = 0, ticks = 0;
  bool fail = false;
};

struct FakeSessions : HostSessions {
  void FreeAll() override { ++freed; }
  void SetMainSid(int sid) override { main_sid = sid; }
  int freed = 0;
  int main_sid = 0;
};

// One database for the suite; each test gets its own folder for the settings and the log.
class NotVisiHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = std::make_unique<testing::TestDatabase>(); }
  static void TearDownTestSuite() { database_.reset(); }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvex_host_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetLogFolder(dir_ / "log");
    SetSettingsFile(dir_ / "talvex.reg");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteSettings(const std::string& service_name, const std::string& password = "",
                     const std::string& extra = "") {
    std::ofstream(dir_ / "talvex.reg")
        << "Windows Registry Editor Version "
           "5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
        << "\"ServiceName\"=\"" << service_name << "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() + "\"\n"
        << "\"Password\"=\"" << password << "\"\n"
        << extra;
    fs::permissions(dir_ / "talvex.reg", fs::perms::owner_read | fs::perms::owner_write);
  }

  // The log's lines after its first, as mark + "|" + text (the timestamp left out; continuation
  // lines as "|" + text), from line `from` on.
  static std::vector<std::string> Log(size_t from = 0) {
    std::vector<std::string> lines = testing::StampFreeLines(LogFile().FileName());
    lines.erase(lines.begin(), lines.begin() + std::min(from + 1, lines.size()));
    return lines;
  }

  static void Admin(const std::string& sql) { testing::TestDatabase::RunOnCluster(sql); }

  // Ends a server process and waits until it is gone.
  static void Terminate(int sid) {
    Admin("select pg_terminate_backend(" + std::to_string(sid) + ", 10000)");
  }

  static std::string Conninfo() { return database_->conninfo(); }

  static inline std::unique_ptr<testing::TestDatabase> database_;
  fs::path dir_;
};

TEST_F(NotVisiHostTest, StartsUpLabelsTheMainSessionAndStopsOnASignal) {
  WriteSettings(Conninfo());
  host::EventLoop loop;
  FakeUsers users;
  FakeSessions sessions;
  TNotVisiHost host(loop, &users, &sessions);
  EXPECT_EQ(TNotVisiHost::Instance(), &host);
  host.Startup();

  ASSERT_TRUE(host.ServerReady);
  EXPECT_TRUE(loop.TimerEnabled());
  EXPECT_TRUE(host.TrayConnected());
  EXPECT_EQ(host.TrayHint(), "Сервер TServer");
  EXPECT_EQ(host.MainSid(), host.MainOracleSession.Sid());
  EXPECT_EQ(sessions.main_sid, host.MainSid());  // the session manager's copy
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], " |Инициализация сервера TServer");
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], " |" + std::string(80, '*'));
  EXPECT_EQ(log[3], " |ЗАПУСК сервера TServer");
  EXPECT_EQ(log[4], " |Идет соединение с базой " + Conninfo() + " ...");
  EXPECT_EQ(log[5], " |Установлена связь с базой " + Conninfo());
  EXPECT_TRUE(std::regex_match(
      log[6],
      std::regex("O\\|Установлено соединение с PostgreSQL 15[^\n]* на " +
                 std::regex_replace(Conninfo(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"))))
      << log[6];

  // Other sessions see the main session's labels.
  db::Session other;
  other.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  db::Query labels(&other);
  labels.SetSQL("select module, action, client_info from v$session where sid = :SID");
  labels.DeclareVariable("SID", db::otInteger);
  labels.SetVariable("SID", host.MainSid());
  labels.Execute();
  ASSERT_FALSE(labels.Eof());
  EXPECT_EQ(labels.Field("module").AsString(), "QOR");
  EXPECT_EQ(labels.Field("action").AsString(), fs::path(LogFile().FileName()).filename().string());
  EXPECT_EQ(labels.Field("client_info").AsString(), "MASTER/Ядро системы");

  users.count = 2;
  host.UpdateTrayHint();
  EXPECT_EQ(host.TrayHint(), "Сервер TServer. Подключений : 2");

  raise(SIGINT);
  loop.Run();  // the signal's shut-down ends it
  EXPECT_FALSE(host.MainOracleSession.Connected());
  EXPECT_FALSE(loop.TimerEnabled());
  EXPECT_FALSE(host.TrayConnected());
  EXPECT_EQ(sessions.freed, 1);
  EXPECT_EQ(
      Log(7),
      (std::vector<std::string>{
          "!|Получен сигнал SIGINT: завершение работы сервера TServer. Подключенных клиентов : 2",
          " |ОСТАНОВ сервера TServer", " |" + std::string(80, '*')}));
}

TEST_F(NotVisiHostTest, AnAnsweredCloseFromAnotherThreadShutsDownOnTheLoopOnce) {
  WriteSettings(Conninfo());
  host::EventLoop loop;
  FakeUsers users;
  FakeSessions sessions;
  TNotVisiHost host(loop, &users, &sessions);
  host.Startup();
  ASSERT_TRUE(host.ServerReady);
  const size_t started = Log().size();
  users.count = 1;
  // Two answers in a row (a double click): the second finds the server closed.
  std::thread asker([&] {
    host.PostAnsweredClose("страницы администратора");
    host.PostAnsweredClose("страницы администратора");
  });
  loop.Run();
  asker.join();
  EXPECT_FALSE(host.MainOracleSession.Connected());
  EXPECT_EQ(sessions.freed, 1);
  EXPECT_EQ(Log(started),
            (std::vector<std::string>{"!|Завершение работы сервера TServer по запросу страницы "
                                      "администратора. Подключенных клиентов : 1",
                                      " |ОСТАНОВ сервера TServer", " |" + std::string(80, '*')}));
}

TEST_F(NotVisiHostTest, WithoutSettingsOrDatabaseItStaysUpNotReady) {
  testing::SilentListener silent;
  struct Case {
    bool write_settings;
    std::string service_name;
    std::string last_line;  // a regex
  };
  const Case cases[] = {
      {false, "", R"(\?\|Не прописаны данные для запуска сервера: файл настроек .+/talvex\.reg не прочитан: No such file or directory)"},
      // A password in the connection string or the settings never reaches the log.
      {true, "host=" + dir_.string() + " port=1 dbname=none password=secret",
       R"(\?\|Ошибка при подключении к Oracle : \(password=\*\*\*\*\* dbname=none host=[^ ]+ port=1,)" +
           talvex::testing::ServerRole() + R"(\).+)"},
      // A database that accepts and never answers: the settings' connect timeout ends the wait.
      {true, silent.Conninfo(),
       R"(\?\|Ошибка при подключении к Oracle : \(host=127\.0\.0\.1 [^)]+\)ORA-12170: .*timeout expired)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service_name);
    SetLogFolder(dir_ / ("log" + std::to_string(&c - cases)));
    if (c.write_settings) WriteSettings(c.service_name, "secret2", "\"ConnectTimeoutSeconds\"=dword:00000002\n");
    host::EventLoop loop;
    TNotVisiHost host(loop, nullptr, nullptr);
    host.Startup();
    EXPECT_FALSE(host.ServerReady);
    EXPECT_FALSE(loop.TimerEnabled());
    EXPECT_FALSE(host.TrayConnected());
    EXPECT_FALSE(host.StartupFailed());
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::regex_match(log.back(), std::regex(c.last_line))) << log.back();
    for (const std::string& line : log) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST_F(NotVisiHostTest, ABoundedShutDownEndsTheProcessWithItsStopLinesWhenSomethingHangs) {
  // Freeing the client sessions never returns (a client's statement that never ends): past the
  // bound the watchdog says so, writes the stop banner that the shut-down could not, and ends
  // the process with the program's usual status.
  struct HangingSessions : FakeSessions {
    void FreeAll() override {
      for (;;) pause();
    }
  };
  const auto hang = [] {
    host::EventLoop loop;
    HangingSessions sessions;
    TNotVisiHost host(loop, nullptr, &sessions);
    host.BoundShutdown(std::chrono::milliseconds(300));
    host.Shutdown();
  };
  EXPECT_EXIT(hang(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "!|Клиенты задерживают завершение работы сервера TServer дольше 300 мс: "
                       "процесс завершается, не дожидаясь их",
                       " |ОСТАНОВ сервера TServer", " |" + std::string(80, '*')}));
}

TEST_F(NotVisiHostTest, TickStepsRunAfterTheSweepAndAFailingOneIsLogged) {
  host::EventLoop loop;
  FakeUsers users;
  TNotVisiHost host(loop, &users, nullptr);
  std::vector<std::string> ran;
  host.AddTickStep("ReleaseObjects()", [&] {
    ran.push_back("release:" + std::to_string(users.ticks));
    throw std::runtime_error("broker gone");
  });
  host.AddTickStep("Other()", [&] { ran.push_back("other"); });
  host.NotifyTick();
  EXPECT_EQ(ran, (std::vector<std::string>{"release:1", "other"}));
  bool logged = false;
  for (const std::string& line : Log())
    logged = logged || line == "?|Ошибка при ReleaseObjects() : broker gone";
  EXPECT_TRUE(logged);
}

TEST_F(NotVisiHostTest, MainSidFromTheSessionsStatistics) {
  struct Case {
    std::string view;  // the statement that replaces v$mystat for the case
    bool ready;
    int sid;  // 0: the session's own
    const char* last_line;
  };
  const Case cases[] = {
      {"", true, 0, nullptr},
      {"create or replace view \"v$mystat\" as select pg_backend_pid() as sid, 0 as "
       "\"statistic#\", "
       "0::numeric as value where false",
       true, -100, nullptr},
      {"alter view \"v$mystat\" rename to mystat_hidden", false, -100,
       R"(\?\|Ошибка при чтении SID основной сессии : .+)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    SetLogFolder(dir_ / ("log" + std::to_string(&c - cases)));
    WriteSettings(Conninfo());
    db::Session schema;
    talvex::testing::LogOnAsOwner(schema, Conninfo());
    db::Query change(&schema);
    if (!c.view.empty()) {
      change.SetSQL(c.view);
      change.Execute();
      schema.Commit();
    }

    {
      host::EventLoop loop;
      TNotVisiHost host(loop, nullptr, nullptr);
      host.Startup();
      EXPECT_EQ(host.ServerReady, c.ready);
      EXPECT_EQ(host.MainSid(), c.sid == 0 ? host.MainOracleSession.Sid() : c.sid);
      EXPECT_EQ(loop.TimerEnabled(), c.ready);
      EXPECT_EQ(host.StartupFailed(), !c.ready);
      if (c.last_line != nullptr) {
        // The failure closes the server: its session is logged off and the stop lines follow.
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_TRUE(std::regex_match(log[log.size() - 3], std::regex(c.last_line)))
            << log[log.size() - 3];
        EXPECT_EQ(log[log.size() - 2], " |ОСТАНОВ сервера TServer");
        EXPECT_FALSE(host.MainOracleSession.Connected());
        loop.Run();  // returns at once: the close ended the loop
      }
    }  // the host's session goes: its transaction would hold up the view's restoration
    change.SetSQL("drop view if exists mystat_hidden");
    change.Execute();
    change.SetSQL(
        "create or replace view \"v$mystat\" as "
        "select pg_backend_pid() as sid, 0 as \"statistic#\", 0::numeric as value");
    change.Execute();
    schema.Commit();
  }
}

TEST_F(NotVisiHostTest, TicksReportTheLostAndTheRestoredMainSession) {
  WriteSettings(Conninfo());
  host::EventLoop loop;
  FakeUsers users;
  users.count = 3;
  TNotVisiHost host(loop, &users, nullptr);
  host.Startup();
  ASSERT_TRUE(host.ServerReady);
  const size_t start = Log().size();

  host.NotifyTick();  // all is well: nothing to say
  EXPECT_EQ(Log(start).size(), 0u);
  EXPECT_EQ(users.ticks, 1);

  // The backend ends while the database stays reachable: the same tick reconnects.
  Terminate(host.MainOracleSession.Sid());
  host.NotifyTick();
  std::vector<std::string> log = Log(start);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("O|Восстановлено соединение с PostgreSQL 15")) << log[0];

  // The database refuses connections: each tick says so until it takes them again.
  Admin("alter database " + database_->name() + " allow_connections false");
  Terminate(host.MainOracleSession.Sid());
  host.NotifyTick();
  EXPECT_FALSE(host.TrayConnected());
  host.NotifyTick();
  Admin("alter database " + database_->name() + " allow_connections true");
  host.NotifyTick();
  EXPECT_TRUE(host.TrayConnected());
  log = Log(start + 1);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "!|Нет связи с Oracle");
  EXPECT_EQ(log[1], "!|Нет связи с Oracle");
  EXPECT_TRUE(log[2].starts_with("O|Восстановлено соединение с PostgreSQL 15")) << log[2];

  // A failing sweep is logged and does not keep the session check from running.
  users.fail = true;
  Terminate(host.MainOracleSession.Sid());
  host.NotifyTick();
  log = Log(start + 4);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "?|Ошибка при DropDeadUsers() : boom");
  EXPECT_TRUE(log[1].starts_with("O|Восстановлено соединение с")) << log[1];

  // Dropped clients refresh the tray hint.
  users.fail = false;
  users.drop = 1;
  host.NotifyTick();
  EXPECT_EQ(host.TrayHint(), "Сервер TServer. Подключений : 3");
  EXPECT_EQ(users.ticks, 6);  // not counted when the sweep failed
}

}  // namespace
}  // namespace talvex::core
