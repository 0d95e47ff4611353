#include "server/immediate_reports/report_call_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/text/utf.h"
#include "server/core/settings/pack_stream.h"

namespace talvex::immediate_reports {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameCharacters = 128;
constexpr std::string_view kCallPrefix = "call-", kLockPrefix = "server-", kLockSuffix = ".lock";
// mkdtemp's own part of a call folder's name.
constexpr std::size_t kUniquePart = 6;

// This server among those that may share the folder: its host and process.
const std::string& Instance() {
  static const std::string instance = [] {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string name;
    for (const char* c = host; *c != '\0'; ++c) {
      const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.';
      name += plain ? *c : '_';
    }
    return (name.empty() ? "host" : name) + "-" + std::to_string(::getpid());
  }();
  return instance;
}

fs::path LockFile(const fs::path& reports, std::string_view instance) {
  return reports / (std::string(kLockPrefix) + std::string(instance) + std::string(kLockSuffix));
}

// A write lock on the whole of `fd`, not waited for; false when another process holds one.
bool TryLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Whether `fd` is still the file at `path` (not removed or replaced since it was opened).
bool SameFile(int fd, const fs::path& path) {
  struct stat open_file {}, named {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Takes this server's lock in `reports` and keeps it (its file open) while the server runs,
// taking it anew if its file went (the folder made again): the folders it makes there are then
// known as those of a running server.
void ClaimFolder(const fs::path& reports) {
  static std::mutex mutex;
  static std::map<fs::path, int> claimed;  // GUARDED_BY(mutex): the open lock files
  std::lock_guard lock(mutex);
  const fs::path file = LockFile(reports, Instance());
  if (const auto it = claimed.find(reports); it != claimed.end()) {
    if (SameFile(it->second, file)) return;
    ::close(it->second);
    claimed.erase(it);
  }
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || !TryLock(fd)) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw std::system_error(error, std::generic_category(), "Cannot lock a file in " + reports.string());
  }
  claimed.emplace(reports, fd);
}

}  // namespace

void RemoveLeftCallFolders(const fs::path& reports) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(reports, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kLockPrefix) || !name.ends_with(kLockSuffix)) continue;
    const std::string instance =
        name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockSuffix.size());
    if (instance == Instance()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (TryLock(fd)) {
      // Its server has ended: what it left goes, its lock file last.
      const std::string prefix = std::string(kCallPrefix) + instance + "-";
      std::error_code ignored;
      for (const fs::directory_entry& left : fs::directory_iterator(reports, ignored)) {
        const std::string left_name = left.path().filename().string();
        if (left_name.starts_with(prefix) && left_name.size() == prefix.size() + kUniquePart) {
          fs::remove_all(left.path(), ignored);
        }
      }
      fs::remove(entry.path(), ignored);
    }
    ::close(fd);
  }
}

bool ReportFileName(const std::string& name) {
  if (name.empty() || std::string_view(".- ").find(name.front()) != std::string_view::npos ||
      name.back() == '.' || name.back() == ' ') {
    return false;
  }
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = text::NextCodePoint(name, pos);
    if (++characters > kMaxNameCharacters || c < 0x20 || (c >= 0x7f && c < 0xa0) ||
        c == text::kReplacementChar || std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos) {
      return false;
    }
  }
  return true;
}

ReportCallFolder::ReportCallFolder(const fs::path& reports) {
  ClaimFolder(reports);
  std::string pattern = (reports / (std::string(kCallPrefix) + Instance() + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "Cannot create a folder in " + reports.string());
  }
  path_ = pattern;
}

ReportCallFolder::~ReportCallFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ReportCallFolder::WriteFile(const std::string& name, const Variant& packed) {
  if (!ReportFileName(name)) throw std::invalid_argument("Недопустимое имя файла отчета");
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("запись не удалась");
  core::UnpackStream(packed, out, kMaxReportFileBytes);
  out.close();
  if (!out) throw std::runtime_error("запись не удалась");
}

}  // namespace talvex::immediate_reports
