#pragma once
// A suite that runs talvex-server itself as a child process on a database of its own, with its
// own settings file and log folder, and reads its log.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/loopback_port.h"
#include "platform/testing/test_database.h"

namespace talvex::testing {

// The server log's file in `folder` (the last one listed when there are several); empty when
// there is none.
std::filesystem::path ServerLogFile(const std::filesystem::path& folder);
// The lines of the server log in `folder` as mark + "|" + text (see StampFreeLines).
std::vector<std::string> ServerLogLines(const std::filesystem::path& folder);

// One line of a settings file's key: "\"name\"=dword:HHHHHHHH\n".
std::string DwordSetting(const std::string& name, int64_t value);

class ServerChildTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings file (`file`, else the suite's own): the suite's database as the main logon
  // and as the one service (where clients register), ShutdownSeconds 2, and the `extra` lines
  // of the main key ("\"Name\"=...\n").
  void WriteSettings(const std::string& extra = "", const std::filesystem::path& file = {});
  // Starts talvex-server on port_ and waits until it takes logins (it says it is ready).
  void StartServer();
  // Starts talvex-server on port_ and waits until its log has a line starting with `start`
  // (see Log).
  void StartServerUntil(const std::string& start);
  // Starts one more talvex-server on the same settings (or `settings`) and admin address file,
  // its clients' end point `end_point`, its log in `log_dir` and its standard output and error
  // in `output`; answers its process id (TearDown ends it).
  pid_t StartAnotherServer(const std::string& end_point, const std::filesystem::path& log_dir,
                           const std::filesystem::path& output,
                           const std::filesystem::path& settings = {});
  // The exit status of a server StartAnotherServer started, once it ends within `bound`
  // (reaped: TearDown leaves its number alone); -1 when it did not.
  int WaitForAnother(pid_t pid, std::chrono::seconds bound);
  // Where the server writes its admin page's address with the key (--admin-url-file): the
  // suite's folder, outside the log folder (dir_/log), unless a test names another before it
  // starts the server; empty: no --admin-url-file, the server's own choice beside the program.
  const std::filesystem::path& AdminAddressFile() const { return admin_url_file_; }
  // The server log's lines as mark + "|" + text (see StampFreeLines).
  std::vector<std::string> Log() const;
  // The server's standard output and error as written so far (StartServer's server).
  std::string Output() const;
  // Whether they come to hold `text`: a wait bounded only against a hang.
  bool OutputShows(const std::string& text) const;
  bool HasLineStarting(const std::string& start) const;
  // Whether a line of the server log holds `part`.
  bool HasLineWith(const std::string& part) const;
  // Whether the server still runs.
  bool Running();
  // The server's exit status once it ends within `bound`; -1 when it did not.
  int WaitForEnd(std::chrono::seconds bound);

  TestDatabase database_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path admin_url_file_;

 private:
  // Starts talvex-server on port_ and waits until `started` holds (at most 30 s, and only
  // while it runs).
  void StartServerWhen(const std::function<bool()>& started);
  pid_t Spawn(const std::string& end_point, const std::filesystem::path& log_dir,
              const std::filesystem::path& output, const std::filesystem::path& settings);

  std::vector<pid_t> others_;
};

}  // namespace talvex::testing
