// talvex-server given a log folder it cannot write: it says so in one line on standard error,
// naming the folder and the reason, before it opens anything else, and ends with status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/tests/server_child.h"

namespace talvex::testing {
namespace {

namespace fs = std::filesystem;

class LogFolderFaultTest : public ServerChildTest {};

// A folder under a regular file fails for root too (the suite may run as root); a folder
// without the write right or under one that may not be entered, for other accounts alone.
TEST_F(LogFolderFaultTest, AnUnwritableLogFolderEndsTheServerWithOneLineNamingItAndWhy) {
  // With a page asked for, whose address file it must not write.
  WriteSettings(DwordSetting("AdminPagePort", FreePort()));
  std::ofstream(dir_ / "plain-file") << "x";
  fs::create_directories(dir_ / "read-only");
  fs::permissions(dir_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directories(dir_ / "closed");
  fs::permissions(dir_ / "closed", fs::perms::none);
  struct Case {
    fs::path folder;
    std::string reason;
  };
  std::vector<Case> cases = {{dir_ / "plain-file" / "log", "Not a directory"},
                             {dir_ / "plain-file", "Not a directory"}};
  if (::geteuid() != 0) {
    cases.push_back({dir_ / "read-only", "Permission denied"});
    cases.push_back({dir_ / "closed" / "log", "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path output = dir_ / "output.txt";
    fs::remove(output);
    const pid_t server = StartAnotherServer("giop:tcp:127.0.0.1:" + std::to_string(FreePort()),
                                            c.folder, output);
    EXPECT_EQ(WaitForAnother(server, std::chrono::seconds(30)), 1);  // 30 s: a hang, not a speed
    std::ifstream in(output, std::ios::binary);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(said, "talvex-server: the log cannot be written in " + c.folder.string() + ": " +
                        c.reason +
                        "; this start ends without a log (--log-dir DIR, or LogFolder in the"
                        " settings, names its folder)\n");
    // Nothing else was made: no log anywhere, no admin page's address.
    EXPECT_FALSE(fs::exists(AdminAddressFile()));
    EXPECT_EQ(fs::file_size(dir_ / "plain-file"), 1u);
    EXPECT_TRUE(fs::is_empty(dir_ / "read-only"));
  }
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
}

}  // namespace
}  // namespace talvex::testing
