// Report commands: only configured ones, split into words without a shell, ended when late.
#include "server/immediate_reports/report_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/core/settings/settings.h"

namespace talvex::immediate_reports {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(ReportCommandTest, OnlyConfiguredCommandsSplitIntoWordsWithoutExpansion) {
  const fs::path file = fs::temp_directory_path() / ("report_command_" + std::to_string(getpid()) + ".reg");
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                      << "[" << core::kSettingsKey << "]\n"
                      << "[" << core::kSettingsKey << "\\ReportCommands]\n"
                      << "\"Copy\"=\"/bin/cp 'a b' c\"\n"
                      << "\"Sub\"=\"/bin/echo $(id)\"\n";
  core::SetSettingsFile(file);
  EXPECT_EQ(ConfiguredCommand("copy"), (Words{"/bin/cp", "a b", "c"}));
  EXPECT_EQ(ConfiguredCommand("Sub"), std::nullopt);  // no command substitution
  EXPECT_EQ(ConfiguredCommand("other"), std::nullopt);
  EXPECT_EQ(ConfiguredCommand(""), std::nullopt);
  fs::remove(file);
}

TEST(ReportCommandTest, RunsWithoutAShellAndEndsALateCommand) {
  EXPECT_EQ(RunCommand({"/bin/sh", "-c", "exit 3"}, 5), "код 3");
  EXPECT_EQ(RunCommand({"/bin/echo", "; exit 7"}, 5), "код 0");  // no shell reads the word
  // The answer says its bound of 1 s ended it (the command itself would run 300 s).
  EXPECT_EQ(RunCommand({"/bin/sleep", "300"}, 1), "прервана: дольше 1 с");
  EXPECT_THROW(RunCommand({"/no/such/program"}, 1), std::runtime_error);
}

}  // namespace
}  // namespace talvex::immediate_reports
