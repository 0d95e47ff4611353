// talvex-login against a talvex-server of its own: the whole road with the right password, and
// one line on standard error saying why, at the first step that answered otherwise.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/testing/raw_giop.h"
#include "server/tests/server_child.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using talvex::testing::FreePort;
using talvex::testing::TestDatabase;

constexpr char kPassword[] = "login-tool-password";

struct ToolRun {
  int status = -1;
  std::string out, err;
};

std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LoginToolTest : public talvex::testing::ServerChildTest {
 protected:
  void SetUp() override {
    ServerChildTest::SetUp();
    database_.RunAsSuperuser(std::string("UPDATE contacts SET password = '") + kPassword +
                             "' WHERE login = 'admin'");
  }

  std::string Address(int port) const {
    return "corbaloc::127.0.0.1:" + std::to_string(port) + "/KernelFactory";
  }

  // talvex-login with `args`, its standard output and error apart.
  ToolRun Run(std::vector<std::string> args) const {
    const fs::path out = dir_ / "tool-out.txt", err = dir_ / "tool-err.txt";
    std::vector<char*> argv{const_cast<char*>(TALVEX_LOGIN_BINARY)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Contents(out);
    run.err = Contents(err);
    return run;
  }

  ToolRun LogIn(const std::string& password) const {
    return Run({"--address", Address(port_), "--password", password});
  }

  // The suite's database closed to new connections and its sessions ended: as a database that
  // went down, for the server.
  void CloseDatabase() const {
    TestDatabase::RunOnCluster("ALTER DATABASE " + database_.name() + " ALLOW_CONNECTIONS false");
    TestDatabase::RunOnCluster(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" +
        database_.name() + "'");
  }
};

TEST_F(LoginToolTest, HelpExitsZero) {
  const ToolRun run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: talvex-login")) << run.out;
}

// A wrong command line: exit status 2, a line naming what is wrong, then the usage.
TEST_F(LoginToolTest, NamesWhatIsWrongWithTheCommandLine) {
  const std::string missing = (dir_ / "no-such-file").string();
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus", "x"}, "unknown option --bogus"},
      {{"--password"}, "--password needs a value"},
      // The tests run outside the checkout: no var/admin.password in their folder.
      {{},
       "no password: give --password or --password-file (it looked for var/admin.password in"
       " the current folder, " + fs::current_path().string() + "; scripts/db writes it in the"
       " checkout)"},
      {{"--password-file", missing},
       "no password: give --password or --password-file (it read none from " + missing + ")"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_TRUE(run.err.starts_with("talvex-login: " + c.line + "\n\nUsage: talvex-login"))
        << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(LoginToolTest, NamesTheAddressWhereNothingAnswers) {
  const int port = FreePort();
  const ToolRun run = Run({"--address", Address(port), "--password", kPassword});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "talvex-login: nothing answers at " + Address(port) +
                         ": no server listens there (scripts/run starts one; --address names"
                         " another)\n");
}

TEST_F(LoginToolTest, LogsInAndOutAndStopsAtAWrongPassword) {
  StartServer();
  const ToolRun right = LogIn(kPassword);
  EXPECT_EQ(right.status, 0) << right.out << right.err;
  EXPECT_EQ(right.err, "");
  EXPECT_TRUE(right.out.ends_with("UserNotification after DisconnectUser: 1 (logged off, as expected)\n"
                                   "OK: admin logged in and out; every answer was the expected one\n"))
      << right.out;

  const ToolRun wrong = LogIn("not-the-password");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err,
            "talvex-login: RegisterUser answered -202: refused: no such login, or a wrong password;"
            " after wrong passwords the attempts of that login from this address, or of every login"
            " from it, may be delayed for a while (the server's log says so)\n");
  EXPECT_EQ(wrong.out.find("RegisterUser"), std::string::npos) << wrong.out;
}

TEST_F(LoginToolTest, SaysTheDatabaseIsDownWhenItWentAwayUnderTheServer) {
  StartServer();
  CloseDatabase();
  // The server's one-second tick finds its session gone and fails to log it on again; the
  // wait is bounded only against a hang (1,200 looks, a minute), never timed.
  bool lost = HasLineStarting("!|Нет связи с Oracle");
  for (int look = 0; !lost && look < 1200; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lost = HasLineStarting("!|Нет связи с Oracle");
  }
  ASSERT_TRUE(lost) << "the server did not log that it lost its database";
  const ToolRun run = LogIn(kPassword);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "talvex-login: WellcomeNN answered -201: the server cannot reach its database (it is"
            " down, or refuses the server's log-on); the server's log says why\n");
}

TEST_F(LoginToolTest, SaysTheServerIsNotReadyWhenItsDatabaseWasDownAtItsStart) {
  CloseDatabase();
  StartServerUntil("?|Ошибка при подключении к Oracle");
  const ToolRun run = LogIn(kPassword);
  // And on its standard error, once its start-up ended.
  EXPECT_TRUE(OutputShows("\ntalvex-server: not ready: the main logon (")) << Output();
  EXPECT_EQ(Output().find("talvex-server: ready"), std::string::npos) << Output();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "talvex-login: RegisterUser answered -201: the server is not ready (its database was"
            " down when it started, or its settings are unusable: it retries neither, start it"
            " again) or met an error; the server's log, or its standard error when it has none,"
            " says which\n");
}

// A call the server refuses, or a connection it closes, is named with its exception, minor code
// and whether it completed, and what it most likely means: the server holds what this address
// may hold (an object without a logged-in client, a connection), and the tool comes after.
TEST_F(LoginToolTest, NamesTheRefusalOfACallOrAConnection) {
  using talvex::orb::testing::GiopRequest;
  using talvex::orb::testing::RawConnection;
  struct Case {
    std::string settings;
    bool holds_an_object;  // else only a connection
    std::string failed;    // the line up to the minor code
    std::string meaning;   // and after it
  };
  const Case cases[] = {
      {talvex::testing::DwordSetting("MaxUnregisteredObjects", 1), true,
       "CreateInstance failed: TRANSIENT (minor code 0x0; completed: no)",
       "the server refused a new object for now: this address holds as many objects without a"
       " logged-in client as it may (MaxUnregisteredObjects), or has as many requests under way"
       " before login (MaxUnregisteredCalls), or the server is busy; its log says which"},
      // The minor code tells how far the request got when the connection went (here usually
      // COMM_FAILURE_WaitingForReply, completed: maybe).
      {talvex::testing::DwordSetting("MaxHostConnections", 1), false, "CreateInstance failed: COMM_FAILURE (minor code ",
       "the server closed the connection: it refuses connections past its bound per address"
       " (MaxHostConnections, whatever else from this address holds them); its log says which"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettings(c.settings);
    fs::remove_all(dir_ / "log");
    StartServer();
    RawConnection holder("127.0.0.1", port_);
    if (c.holds_an_object) {
      GiopRequest create(1, "KernelFactory", "CreateInstance");
      create.body().String("Kernel");
      holder.Send(create.Message());
      ASSERT_TRUE(holder.Receive(std::chrono::seconds(60)).has_value());
    }
    const ToolRun run = LogIn(kPassword);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("talvex-login: " + c.failed)) << run.err;
    EXPECT_TRUE(run.err.ends_with("): " + c.meaning + "\n")) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    WaitForEnd(std::chrono::seconds(30));
  }
}

}  // namespace
