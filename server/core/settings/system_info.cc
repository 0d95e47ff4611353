#include "server/core/settings/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/text/format.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

struct ProcessInfo {
  std::string name;
  int64_t virtual_bytes = 0, swap_bytes = 0, resident_bytes = 0, open_files = 0;
};

// The fields of /proc/<pid>; nullopt when the process is gone.
std::optional<ProcessInfo> ReadProcess(const fs::path& dir) {
  ProcessInfo info;
  std::ifstream comm(dir / "comm");
  if (!std::getline(comm, info.name)) return std::nullopt;
  std::ifstream status(dir / "status");
  if (!status) return std::nullopt;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    int64_t kib = 0;
    fields >> key >> kib;
    if (key == "VmSize:") info.virtual_bytes = kib * 1024;
    if (key == "VmSwap:") info.swap_bytes = kib * 1024;
    if (key == "VmRSS:") info.resident_bytes = kib * 1024;
  }
  std::error_code ec;
  for (fs::directory_iterator it(dir / "fd", ec), end; !ec && it != end; it.increment(ec))
    ++info.open_files;
  return info;
}

std::string Trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\n"));
  s.erase(s.find_last_not_of(" \t\n") + 1);
  return s;
}

}  // namespace

void ListProcesses(std::vector<std::string>& list) {
  list.clear();
  try {
    std::vector<int> pids;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (!name.empty() &&
          std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        pids.push_back(std::stoi(name));
    }
    std::sort(pids.begin(), pids.end());
    for (int pid : pids) {
      std::optional<ProcessInfo> p = ReadProcess(fs::path("/proc") / std::to_string(pid));
      if (!p) continue;
      list.push_back(text::Format(
          "%d - %s( Размер:%d HandleCount:%d PageFileBytes:%d WorkingSet:%d)",
          {pid, p->name, p->virtual_bytes, p->open_files, p->swap_bytes, p->resident_bytes}));
    }
  } catch (const std::exception&) {
    list.push_back("Ошибка");
  }
}

std::string GetOSName() {
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.starts_with("PRETTY_NAME=")) {
      std::string name = Trimmed(line.substr(12));
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\''))
        name = name.substr(1, name.size() - 2);
      if (!name.empty()) return name;
    }
  }
  utsname uts;
  if (uname(&uts) == 0) return std::string(uts.sysname) + " " + uts.release;
  return "Unknown";
}

bool IsWinNT() { return false; }

std::string GetNetDomainName() {
  char name[256] = {};
  if (getdomainname(name, sizeof name - 1) == 0 && name[0] != '\0' &&
      std::string_view(name) != "(none)") {
    return name;
  }
  if (gethostname(name, sizeof name - 1) == 0) {
    const char* dot = std::strchr(name, '.');
    if (dot != nullptr) return dot + 1;
  }
  return "";
}

}  // namespace talvex::core
