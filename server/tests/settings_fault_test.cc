// talvex-server started on settings it cannot use (a file past 1 MiB, a malformed line, the
// server's key misspelt, no file): it stays up in Starting, refuses registrations and retries
// nothing, with one log message that names the file and the reason, and no database error, and
// says so on standard error too, in one line that also names its log. Value names it does not
// read are named, one line per key, and it starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kFault[] = "?|Не прописаны данные для запуска сервера: ";

class SettingsFaultTest : public ServerClientTest {};

TEST_F(SettingsFaultTest, ASettingsFileThatCannotBeUsedLeavesTheServerStartingWithOneMessage) {
  const std::string file = (dir_ / "talvex.reg").string();
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n";
  const std::string logon = "\"ServiceName\"=\"" + database_.conninfo() + "\"\n\"UserName\"=\"" +
                            ServerRole() + "\"\n\"Password\"=\"\"\n";
  struct Case {
    std::string name;
    std::string content;  // "" for no file
    std::string reason;
    std::string said;  // on standard error
  };
  const Case cases[] = {
      {"past 1 MiB", header + key + logon + "; " + std::string(size_t{1} << 20, 'x') + "\n",
       "файл настроек не принят: " + file + ": larger than 1048576 bytes, too large for a settings file",
       "the settings file is refused: " + file + ": larger than 1048576 bytes, too large for a settings file"},
      {"a malformed line", header + key + logon + "\"ShutdownSeconds\"=dword:\n",
       "файл настроек не принят: " + file + ":7: a dword needs 1 to 8 hexadecimal digits",
       "the settings file is refused: " + file + ":7: a dword needs 1 to 8 hexadecimal digits"},
      {"the key misspelt", header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEKS]\n" + logon +
                               "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOCAL]\n" + logon,
       "в файле настроек " + file + " нет ключа HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TALVEX\\\\TALVEX",
       "the settings file " + file + " lacks the key [HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]"},
      {"no file", "", "файл настроек " + file + " не прочитан: No such file or directory",
       "the settings file " + file + " cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
    fs::remove_all(dir_ / "log");
    fs::remove(dir_ / "output.txt");
    StartServerUntil(kFault);
    if (HasFatalFailure()) return;

    kernel::testing::Registration login;
    auto kernel = LogIn("admin", kernel::testing::kAdminPassword, &login);
    EXPECT_EQ(login.result, -201);
    // A tick or two: nothing is tried again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    const std::vector<std::string> log = Log();
    std::vector<std::string> faults;
    std::copy_if(log.begin(), log.end(), std::back_inserter(faults), [](const std::string& line) {
      return line.starts_with("?|") || line.starts_with("!|");
    });
    EXPECT_EQ(faults, (std::vector<std::string>{
                          kFault + c.reason,
                          "!|Пользователь : admin. Попытка зарегистрироваться раньше времени."}));
    // And one line on standard error that names this start's log, written once the start-up
    // has ended.
    const std::string said = "\ntalvex-server: not ready: " + c.said +
                             "; it stays up refusing logins and retries nothing: mend that and"
                             " start it again; this start's log: " +
                             ServerLogFile(dir_ / "log").string() + "\n";
    EXPECT_TRUE(OutputShows(said)) << Output();
    EXPECT_TRUE(Running());
    kill(pid_, SIGKILL);
    WaitForEnd(std::chrono::seconds(30));
  }
}

// Value names the server does not read, a misspelt one among them, are named key by key in the
// log and on standard error, and the server starts as ever.
TEST_F(SettingsFaultTest, UnknownValueNamesAreNamedAndTheServerStarts) {
  WriteClientSettings("\"AdminPagPort\"=dword:00000afa\n\"Zeta\"=\"\"\n");
  std::ofstream(dir_ / "talvex.reg", std::ios::app)
      << "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOCAL]\n\"Passwort\"=\"\"\n";
  StartServer();
  if (HasFatalFailure()) return;
  kernel::testing::Registration login;
  auto kernel = LogIn("admin", kernel::testing::kAdminPassword, &login);
  EXPECT_EQ(login.result, 0);

  // The log doubles a backslash.
  std::vector<std::string> warnings;
  for (const std::string& line : Log()) {
    if (line.starts_with("!|Неизвестные имена значений")) warnings.push_back(line);
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "!|Неизвестные имена значений в ключе HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TALVEX\\\\TALVEX:"
                          " AdminPagPort, Zeta. Сервер их не читает",
                          "!|Неизвестные имена значений в ключе"
                          " HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TALVEX\\\\TALVEX\\\\SERVICES\\\\LOCAL: Passwort. Сервер"
                          " их не читает"}));
  const std::string said = "talvex-server: unknown value names in [HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]:"
                           " AdminPagPort, Zeta; the server reads none of them (etc/talvex.reg's comment"
                           " lists those it reads); this start's log: ";
  EXPECT_TRUE(OutputShows(said)) << Output();
  EXPECT_TRUE(OutputShows("talvex-server: unknown value names in"
                          " [HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOCAL]: Passwort;"))
      << Output();
}

}  // namespace
}  // namespace talvex::testing
