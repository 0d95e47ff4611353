#pragma once
// Shared by the users registry's tests: a folder per test, a settable clock, and the lines of
// protocol and log files without their timestamps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/datetime.h"
#include "server/core/log/log_file.h"
#include "server/core/log/tests/stamp_free_lines.h"

namespace talvex::core::testing {

namespace fs = std::filesystem;

using talvex::testing::StampFreeLines;

class UsersFolderTest : public ::testing::Test {
 protected:
  UsersFolderTest()
      : dir_(fs::temp_directory_path() /
             ("talvex_users_test_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetLogFolder(dir_ / "log");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The server log's lines after its first, from line `from` on.
  static std::vector<std::string> ServerLog(size_t from = 0) {
    std::vector<std::string> lines = StampFreeLines(LogFile().FileName());
    lines.erase(lines.begin(), lines.begin() + std::min(from + 1, lines.size()));
    return lines;
  }
  static size_t ServerLogSize() { return ServerLog().size(); }

  fs::path Root() const { return dir_ / "USERLOG"; }

  const fs::path dir_;
  // 10 Dec 2026 19:33:27
  text::TDateTime now_ = text::EncodeDateTime(2026, 12, 10, 19, 33, 27, 0);
};

}  // namespace talvex::core::testing
