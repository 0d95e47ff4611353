// talvex-server as it runs: its shut-down ends within the settings' bound whatever a client
// does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/loopback_port.h"
#include "platform/testing/test_database.h"
#include "server/core/log/tests/stamp_free_lines.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using talvex::testing::ConnectTo;
using talvex::testing::FreePort;

// The start of a GIOP 1.2 request (little endian) whose header announces `announced` bytes:
// the request header for `operation` on `key`, then a string argument claiming nearly all of
// them, of which only `sent` characters follow. The broker starts the call and reads on.
std::string HalfSentRequest(const std::string& key, const std::string& operation,
                            uint32_t announced, size_t sent) {
  std::string body;
  const auto align = [&](size_t n) {
    while ((12 + body.size()) % n != 0) body += '\0';
  };
  const auto ulong = [&](uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) body += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  ulong(1);                          // request id
  body.append("\x03\0\0\0", 4);      // response expected; reserved
  body.append("\0\0", 2);            // target: the object key
  ulong(static_cast<uint32_t>(key.size()));
  body += key;
  ulong(static_cast<uint32_t>(operation.size() + 1));
  body.append(operation).append(1, '\0');
  ulong(0);  // no service contexts
  align(8);
  ulong(announced - 256);
  body.append(sent, 'K');
  std::string header("GIOP\x01\x02\x01\x00", 8);
  for (int i = 0; i < 4; ++i) header += static_cast<char>(announced >> (8 * i) & 0xFF);
  return header + body;
}

class ServerShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("talvex_server_shutdown_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "talvex.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
        << "\"ServiceName\"=\"" << database_.conninfo() << "\"\n"
        << "\"UserName\"=\"postgres\"\n\"Password\"=\"\"\n"
        << "\"ShutdownSeconds\"=dword:00000002\n";
    fs::permissions(dir_ / "talvex.reg", fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // Starts talvex-server on its own port and waits until it is connected to its database.
  void StartServer() {
    port_ = FreePort();
    const std::string settings = (dir_ / "talvex.reg").string();
    const std::string log_dir = (dir_ / "log").string();
    const std::string end_point = "giop:tcp:127.0.0.1:" + std::to_string(port_);
    const std::string output = (dir_ / "output.txt").string();
    std::vector<const char*> argv = {TALVEX_SERVER_BINARY, "--settings", settings.c_str(),
                                     "--log-dir", log_dir.c_str(), "-ORBendPoint",
                                     end_point.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = steady_clock::now() + std::chrono::seconds(30);
    while (!HasLineStarting("O|Установлено соединение с")) {
      ASSERT_LT(steady_clock::now(), deadline) << "the server did not start";
      ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the server ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    if (!fs::exists(dir_ / "log")) return lines;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "log")) {
      if (entry.path().extension() == ".log") lines = talvex::testing::StampFreeLines(entry.path());
    }
    return lines;
  }
  bool HasLineStarting(const std::string& start) const {
    const std::vector<std::string> lines = Log();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  }

  // The server's exit status once it ends within `bound`; -1 when it did not.
  int WaitForEnd(std::chrono::seconds bound) {
    const auto deadline = steady_clock::now() + bound;
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  talvex::testing::TestDatabase database_;
  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(ServerShutdownTest, EndsWithinTheBoundWhileAClientHoldsAHalfSentRequest) {
  StartServer();
  const int client = ConnectTo(port_);
  ASSERT_GE(client, 0);
  const std::string request =
      HalfSentRequest("KernelFactory", "CreateInstance", 100u << 20, 64 << 10);
  ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the call is under way

  const auto start = steady_clock::now();
  kill(pid_, SIGTERM);
  // ShutdownSeconds is 2; the rest is slack for a loaded machine.
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(15)), 0) << "the server did not end";
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(1500));
  close(client);

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  log.erase(log.begin(), log.end() - 4);
  EXPECT_EQ(log, (std::vector<std::string>{
                     " |Получен сигнал SIGTERM: завершение работы сервера TServer. "
                     "Подключенных клиентов : 0",
                     " |ОСТАНОВ сервера TServer", " |" + std::string(80, '*'),
                     "!|Клиенты задерживают завершение работы сервера TServer дольше 2000 мс: "
                     "процесс завершается, не дожидаясь их"}));
}

}  // namespace
