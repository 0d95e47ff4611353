#include "platform/testing/process_memory.h"

#include <fstream>

namespace talvex::testing {

long ProcessMemoryKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

bool ResetPeakMemory(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";  // 5: the peak resident set size
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace talvex::testing
