/*
 * Runs the talvex-server binary as a child process for tests. SetUp makes a folder for each test
 * and writes a registry-style settings file into it. StartServer spawns the server on a free local
 * port, sends its output to a file, and polls until a readiness condition holds. Servers started
 * through StartAnotherServer are kept in others_, so TearDown kills and reaps them along with the
 * main one unless WaitForAnother already reaped them. Log queries read one .log file of the log
 * folder as lines with their stamps removed.
 */
#include "server/tests/server_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "server/core/log/tests/stamp_free_lines.h"

namespace talvex::testing {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

// The exit status of the child `pid` once it ends within `bound` (128 + the signal when a
// signal ended it), reaped; -1 when it did not end.
int EndStatus(pid_t pid, std::chrono::seconds bound) {
  const auto deadline = steady_clock::now() + bound;
  // The pid > 0 check keeps a -1 from a failed spawn away from waitpid, which with -1 would reap
  // any child. A live child is polled every 20 ms until the bound passes.
  while (pid > 0 && steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // A child killed by SIGKILL (9) gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace

void ServerChildTest::SetUp() {
  // The process id and test name in the folder name keep concurrent runs and separate tests apart.
  // remove_all clears anything left under the same name.
  dir_ = fs::temp_directory_path() /
         ("talvex_server_test_" + std::to_string(getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  admin_url_file_ = dir_ / "admin-page.url";
  WriteSettings();
}

void ServerChildTest::TearDown() {
  // The main server joins the others so that one loop kills all of them. A pid_ already reaped is
  // -1, which the pid > 0 check skips. The waitpid after SIGKILL reaps each child, so none is left
  // behind.
  others_.push_back(pid_);
  for (pid_t pid : others_) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  fs::remove_all(dir_);
}

void ServerChildTest::WriteSettings(const std::string& extra, const fs::path& file) {
  const fs::path settings = file.empty() ? dir_ / "talvex.reg" : file;
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
  // The same logon goes under the main key and under SERVICES\LOCAL.
  const std::string logon = "\"ServiceName\"=\"" + database_.conninfo() +
                            "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() + "\"\n\"Password\"=\"\"\n";
  // extra lands inside the main key's section, after ShutdownSeconds and before the SERVICES\LOCAL
  // header. Its settings therefore belong to the main key.
  std::ofstream(settings)
      << "Windows Registry Editor Version 5.00\n\n"
      << key << "]\n" << logon << "\"ShutdownSeconds\"=dword:00000002\n" << extra << "\n"
      << key << "\\SERVICES\\LOCAL]\n" << logon;
  fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
}

pid_t ServerChildTest::Spawn(const std::string& end_point, const fs::path& log_dir,
                             const fs::path& output, const fs::path& settings_file) {
  const std::string settings = (settings_file.empty() ? dir_ / "talvex.reg" : settings_file).string();
  const std::string log = log_dir.string();
  const std::string out = output.string();
  const std::string admin_url = AdminAddressFile().string();
  std::vector<const char*> argv = {TALVEX_SERVER_BINARY, "--settings", settings.c_str(),
                                   "--log-dir", log.c_str(), "-ORBendPoint", end_point.c_str()};
  if (!admin_url.empty()) argv.insert(argv.end(), {"--admin-url-file", admin_url.c_str()});
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout is opened on the output file first, and only then duplicated onto stderr, so both
  // streams land in the one truncated file.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value, and the test then gets -1 in place of a
  // pid.
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  return spawned == 0 ? pid : -1;
}

// Not the log's connection line: registrations are refused for a step after it.
void ServerChildTest::StartServer() {
  // The leading newline makes the ready text match only at the start of a line.
  StartServerWhen([this] { return Output().find("\ntalvex-server: ready, ") != std::string::npos; });
}

void ServerChildTest::StartServerUntil(const std::string& start) {
  StartServerWhen([&] { return HasLineStarting(start); });
}

void ServerChildTest::StartServerWhen(const std::function<bool()>& started) {
  port_ = FreePort();
  pid_ = Spawn("giop:tcp:127.0.0.1:" + std::to_string(port_), dir_ / "log", dir_ / "output.txt", {});
  ASSERT_GT(pid_, 0);
  const auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (!started()) {
    ASSERT_LT(steady_clock::now(), deadline) << "the server did not start";
    // A nonzero waitpid means the child has ended, so the wait stops at once instead of running
    // out the 30 seconds.
    ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the server ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

pid_t ServerChildTest::StartAnotherServer(const std::string& end_point, const fs::path& log_dir,
                                          const fs::path& output, const fs::path& settings) {
  const pid_t pid = Spawn(end_point, log_dir, output, settings);
  others_.push_back(pid);
  return pid;
}

int ServerChildTest::WaitForAnother(pid_t pid, std::chrono::seconds bound) {
  const int status = EndStatus(pid, bound);
  // A pid is dropped only once reaped. On -1 it stays listed, so TearDown still kills it.
  if (status >= 0) others_.erase(std::remove(others_.begin(), others_.end(), pid), others_.end());
  return status;
}

std::vector<std::string> ServerChildTest::Log() const { return ServerLogLines(dir_ / "log"); }

std::string ServerChildTest::Output() const {
  std::ifstream in(dir_ / "output.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ServerChildTest::OutputShows(const std::string& text) const {
  const auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (Output().find(text) == std::string::npos) {
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

fs::path ServerLogFile(const fs::path& folder) {
  fs::path file;
  if (!fs::exists(folder)) return file;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // With several .log files, the last one the directory listing yields is kept. That order is
    // not defined by std::filesystem.
    if (entry.path().extension() == ".log") file = entry.path();
  }
  return file;
}

std::string DwordSetting(const std::string& name, int64_t value) {
  char digits[17];
  // Prints at least eight hex digits, the width the settings file uses, and the 17-byte buffer
  // fits sixteen plus the terminator. For example 6 becomes dword:00000006 and 64 MiB (67108864)
  // becomes dword:04000000.
  std::snprintf(digits, sizeof digits, "%08llx", static_cast<unsigned long long>(value));
  return "\"" + name + "\"=dword:" + digits + "\n";
}

std::vector<std::string> ServerLogLines(const fs::path& folder) {
  const fs::path file = ServerLogFile(folder);
  return file.empty() ? std::vector<std::string>{} : StampFreeLines(file);
}

bool ServerChildTest::HasLineStarting(const std::string& start) const {
  const std::vector<std::string> lines = Log();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(start); });
}

bool ServerChildTest::HasLineWith(const std::string& part) const {
  const std::vector<std::string> lines = Log();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

bool ServerChildTest::Running() {
  if (pid_ <= 0) return false;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;  // reaped: its number may go to another process
  return false;
}

int ServerChildTest::WaitForEnd(std::chrono::seconds bound) {
  const int status = EndStatus(pid_, bound);
  if (status >= 0) pid_ = -1;
  return status;
}

}  // namespace talvex::testing
