#include "server/core/sessions/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

namespace talvex::core {
namespace {

// The start of a file of /proc (a few hundred bytes are all it needs); nothing when it cannot
// be read. One open, read and close: a look reads one for every client backend.
std::optional<std::string> ReadStart(const std::string& path, std::size_t most) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(most, '\0');
  const ssize_t got = read(fd, text.data(), text.size());
  close(fd);
  if (got <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// The next number of `text` from `at`, skipping one blank before it.
std::optional<long long> NextNumber(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

}  // namespace

std::optional<long long> PrivateBytes(int pid) {
  const std::optional<std::string> statm = ReadStart("/proc/" + std::to_string(pid) + "/statm", 128);
  if (!statm) return std::nullopt;
  // size resident shared text lib data dt, in pages; shared counts the file and shared memory
  // pages of resident.
  std::size_t at = 0;
  const std::optional<long long> size = NextNumber(*statm, at);
  const std::optional<long long> resident = NextNumber(*statm, at);
  const std::optional<long long> shared = NextNumber(*statm, at);
  if (!size || !resident || !shared || *shared > *resident) return std::nullopt;
  static const long long page = sysconf(_SC_PAGE_SIZE);
  return (*resident - *shared) * page;
}

bool IsPostgresProcess(int pid) {
  const std::optional<std::string> title = ReadStart("/proc/" + std::to_string(pid) + "/cmdline", 64);
  return title && title->starts_with("postgres: ");
}

}  // namespace talvex::core
