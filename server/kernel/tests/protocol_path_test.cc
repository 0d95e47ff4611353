// Which names reach a file for Get_UserLog: the users' protocol files only.
#include "server/kernel/protocol_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;

class ProtocolPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    for (const char* file : {"log/server.log", "log/admin-page-2810.url",
                             "log/USERLOG/05-03-2001/ivanov(09-07-02).log",
                             "log/USERLOG/05-03-2001/petrov(10-00-00)done", "secret.txt",
                             "log/USERLOG/05-03-2001/old.txt", "log/USERLOG/stray.log",
                             "log/USERLOG/05-03-2001/sub/deep.log"}) {
      fs::create_directories((dir_ / file).parent_path());
      std::ofstream(dir_ / file) << file;
    }
    fs::create_symlink(dir_ / "secret.txt", dir_ / "log/USERLOG/05-03-2001/link.log");
    fs::create_symlink(dir_ / "log/admin-page-2810.url", dir_ / "log/USERLOG/05-03-2001/key.log");
    fs::create_symlink(dir_ / "log/server.log", dir_ / "log/inside.log");
    fs::create_symlink(dir_ / "log", dir_ / "loglink");
  }
  void TearDown() override { fs::remove_all(dir_); }

  const fs::path dir_ = fs::temp_directory_path() / ("talvex_protocol_path_" + std::to_string(getpid()));
};

TEST_F(ProtocolPathTest, ReadsOnlyTheUsersProtocolFiles) {
  const fs::path log = dir_ / "log";
  const fs::path day = log / "USERLOG/05-03-2001";
  struct Case {
    std::string name;
    std::optional<fs::path> file;
  };
  const Case cases[] = {
      {"USERLOG\\05-03-2001\\ivanov(09-07-02).log", day / "ivanov(09-07-02).log"},
      {(day / "ivanov(09-07-02).log").string(), day / "ivanov(09-07-02).log"},
      {(dir_ / "loglink/USERLOG/05-03-2001/ivanov(09-07-02).log").string(),
       day / "ivanov(09-07-02).log"},
      {"USERLOG/05-03-2001/petrov(10-00-00).log", day / "petrov(10-00-00)done"},  // closed
      {"USERLOG/05-03-2001/petrov(10-00-00)done", day / "petrov(10-00-00)done"},
      {"USERLOG/05-03-2001/old.log", {}},  // "olddone" does not exist either
      {"USERLOG/05-03-2001/old.txt", {}},  // not named as a protocol file
      // Nothing else of the log folder: the server log, the admin page's key, files beside the
      // day folders or below them, links out of the day folders.
      {"server.log", {}},
      {(log / "server.log").string(), {}},
      {"inside.log", {}},
      {"admin-page-2810.url", {}},
      {"USERLOG/../admin-page-2810.url", {}},
      {"USERLOG/05-03-2001/key.log", {}},
      {"USERLOG/stray.log", {}},
      {"USERLOG/05-03-2001/sub/deep.log", {}},
      {"USERLOG/05-03-2001/link.log", {}},
      {"unknown.log", {}},
      {"", {}},
      {"USERLOG", {}},
      {"USERLOG/05-03-2001", {}},
      {"..\\secret.txt", {}},
      {"USERLOG/../../secret.txt", {}},
      {(dir_ / "secret.txt").string(), {}},
      {"/etc/passwd", {}},
      {std::string("USERLOG/05-03-2001/ivanov(09-07-02).log\0x", 41), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProtocolFile(log / "USERLOG", c.name), c.file) << c.name;
  }
}

}  // namespace
}  // namespace talvex::kernel
