// Which names reach a file for Get_UserLog: inside the log folder tree only.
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
    for (const char* file : {"log/server.log", "log/USERLOG/05-03-2001/ivanov(09-07-02).log",
                             "log/USERLOG/05-03-2001/petrov(10-00-00)done", "secret.txt",
                             "log/USERLOG/05-03-2001/old.txt"}) {
      fs::create_directories((dir_ / file).parent_path());
      std::ofstream(dir_ / file) << file;
    }
    fs::create_symlink(dir_ / "secret.txt", dir_ / "log/USERLOG/05-03-2001/link.log");
    fs::create_symlink(dir_ / "log/server.log", dir_ / "log/inside.log");
    fs::create_symlink(dir_ / "log", dir_ / "loglink");
  }
  void TearDown() override { fs::remove_all(dir_); }

  const fs::path dir_ = fs::temp_directory_path() / ("talvex_protocol_path_" + std::to_string(getpid()));
};

TEST_F(ProtocolPathTest, ReadsOnlyRegularFilesInsideTheLogTree) {
  const fs::path log = dir_ / "log";
  const fs::path day = log / "USERLOG/05-03-2001";
  struct Case {
    std::string name;
    std::optional<fs::path> file;
  };
  const Case cases[] = {
      {"server.log", log / "server.log"},                                  // a plain name
      {"USERLOG\\05-03-2001\\ivanov(09-07-02).log", day / "ivanov(09-07-02).log"},
      {(day / "ivanov(09-07-02).log").string(), day / "ivanov(09-07-02).log"},
      {"USERLOG/05-03-2001/petrov(10-00-00).log", day / "petrov(10-00-00)done"},  // closed
      {"USERLOG/05-03-2001/old.log", {}},  // "olddone" does not exist; old.txt is no match
      {"USERLOG/05-03-2001/old.txt", day / "old.txt"},
      {"inside.log", log / "server.log"},  // a link that stays inside
      {(dir_ / "loglink/server.log").string(), log / "server.log"},
      {"unknown.log", {}},
      {"", {}},
      {"USERLOG", {}},  // a folder
      {"..\\secret.txt", {}},
      {"USERLOG/../../secret.txt", {}},
      {(dir_ / "secret.txt").string(), {}},
      {"USERLOG/05-03-2001/link.log", {}},  // a link out of the tree
      {"/etc/passwd", {}},
      {std::string("server.log\0x", 12), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProtocolFile(log, c.name), c.file) << c.name;
  }
}

}  // namespace
}  // namespace talvex::kernel
