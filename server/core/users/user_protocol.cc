#include "server/core/users/user_protocol.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "server/core/log/log_file.h"
#include "server/core/log/log_lines.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLoginBytes = 200;
// Free names tried for one login and second before giving up.
constexpr int kMaxNameTries = 1000;

[[noreturn]] void ThrowErrno(const std::string& what, const fs::path& file) {
  throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Writes all of text; the caller closes fd.
void WriteAll(int fd, std::string_view text, const fs::path& file) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("Cannot write", file);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes, reporting a failure (a write the disk refused shows up here).
  void Close(const fs::path& file) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowErrno("Cannot close", file);
  }

 private:
  int fd_;
};

// Only for a file that does not exist yet: O_EXCL never empties one.
int CreateNew(const fs::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
}

std::string WithoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

}  // namespace

std::string ProtocolFileLogin(std::string_view login) {
  std::string name;
  for (char c : login) {
    const bool bad = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
                     std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += bad ? '_' : c;
  }
  if (name.size() <= kMaxLoginBytes) return name;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    text::NextCodePoint(name, pos);
    if (pos > kMaxLoginBytes) break;
    end = pos;
  }
  name.resize(end);
  return name;
}

fs::path CreateProtocolFile(const fs::path& root, std::string_view login, std::string_view address,
                            text::TDateTime now) {
  const text::DateTimeParts t = text::DecodeDateTime(now);
  const fs::path folder = root / text::Format("%.2d-%.2d-%.4d", {t.day, t.month, t.year});
  fs::create_directories(folder);
  const std::string base = ProtocolFileLogin(login) +
                           text::Format("(%.2d-%.2d-%.2d)", {t.hour, t.minute, t.second});
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const fs::path file = folder / (name + ".log");
    Fd fd(CreateNew(file));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      ThrowErrno("Cannot create", file);
    }
    // The finished name must be free too, or the rename at the end would fail. Checked after
    // the creation: a registration that ends meanwhile renames its file away from this name,
    // so the check cannot miss it.
    std::error_code ec;
    if (fs::exists(FinishedProtocolName(file), ec)) {
      fd.Close(file);
      fs::remove(file, ec);
      continue;
    }
    WriteAll(fd.get(),
             "---- USER File log created for user\"" + WithoutControls(login) + " IP:" +
                 WithoutControls(address) + " \" ----\n",
             file);
    fd.Close(file);
    return file;
  }
  errno = EEXIST;
  ThrowErrno("No free protocol file name for", folder / (base + ".log"));
}

void AppendProtocol(const fs::path& file, std::string_view text, char mark) {
  const std::string lines = LogMessageLines(text, mark, LogTimestamp());
  Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT) ThrowErrno("Cannot open", file);
    Fd created(CreateNew(file));
    if (created.get() < 0) ThrowErrno("Cannot create", file);
    WriteAll(created.get(),
             "---- Log File recreated by \"" + ProgramPath().string() + "\" ----\n" + lines, file);
    created.Close(file);
    return;
  }
  WriteAll(fd.get(), lines, file);
  fd.Close(file);
}

fs::path FinishedProtocolName(const fs::path& file) {
  std::string name = file.string();
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0) name.resize(name.size() - 4);
  return name + "done";
}

std::string ReadProtocolText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + file.string() + "\"");
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  return text;
}

void RenameProtocol(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    ThrowErrno("Cannot rename " + from.string() + " to", to);
  }
}

}  // namespace talvex::core
