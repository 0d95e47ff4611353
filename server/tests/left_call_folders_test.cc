// talvex-server at its start, in a REPORTS folder it shares with other servers: the report call
// folders of servers that ended during a call go, those of a server that runs (which holds its
// lock file) and those named otherwise stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

namespace fs = std::filesystem;

class LeftCallFoldersTest : public ServerClientTest {};

TEST_F(LeftCallFoldersTest, AtStartOnlyTheFoldersOfServersThatEndedGo) {
  const fs::path reports = dir_ / "reports";
  const auto make = [&](const std::string& folder) {
    fs::create_directories(reports / folder);
    std::ofstream(reports / folder / "report.bin") << "left by a call";
  };
  make("call-ended_host-41-a1B2c3");
  std::ofstream(reports / "server-ended_host-41.lock");
  make("call-running_host-42-d4E5f6");
  std::ofstream(reports / "server-running_host-42.lock");
  make("call-X9y8Z7");  // named by no server
  // This process stands for the server that runs: it holds that server's lock.
  const int running = ::open((reports / "server-running_host-42.lock").c_str(), O_RDWR);
  ASSERT_GE(running, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(running, F_SETLK, &lock), 0);

  WriteClientSettings("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\DIRECTORIES]\n"
                      "\"REPORTS\"=\"" + reports.string() + "\"\n");
  StartServer();
  // The sweep follows the start-up and takes an ended server's folders before its lock file;
  // a generous wait for both.
  const auto ended_left = [&] {
    return fs::exists(reports / "call-ended_host-41-a1B2c3") || fs::exists(reports / "server-ended_host-41.lock");
  };
  for (int i = 0; i < 600 && ended_left(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(fs::exists(reports / "call-ended_host-41-a1B2c3"));
  EXPECT_FALSE(fs::exists(reports / "server-ended_host-41.lock"));
  EXPECT_TRUE(fs::exists(reports / "call-running_host-42-d4E5f6" / "report.bin"));
  EXPECT_TRUE(fs::exists(reports / "server-running_host-42.lock"));
  EXPECT_TRUE(fs::exists(reports / "call-X9y8Z7" / "report.bin"));
  ::close(running);
}

}  // namespace
}  // namespace talvex::testing
