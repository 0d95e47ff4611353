#pragma once
// Commands a report may run after it: only those the settings' ReportCommands subkey names
// (a name -> a command line: program and arguments, split into words as a shell would, with
// no expansion of commands), run without a shell, with no input and their output discarded,
// and ended when they outlast the settings' ReportCommandSeconds.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvex::immediate_reports {

// The program and arguments of configured command `name`; nullopt when none is configured
// (or its line does not split into words).
std::optional<std::vector<std::string>> ConfiguredCommand(const std::string& name);

// Runs `argv` in `folder` (the server's own current folder when empty) and waits at most
// `seconds` for it: its end as a text for the client's protocol ("код N", "прервана по
// сигналу N", "прервана: дольше N с"). Throws std::runtime_error when it cannot start.
std::string RunCommand(const std::vector<std::string>& argv, int seconds,
                       const std::filesystem::path& folder = {});

}  // namespace talvex::immediate_reports
