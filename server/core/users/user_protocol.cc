#include "server/core/users/user_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/db/result_bounds.h"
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

// Files are named by their path's text: a registration keeps its writer as long as the server
// runs, and a path's parsed parts would be a dozen small blocks of the heap for each one.
[[noreturn]] void ThrowErrno(const std::string& what, std::string_view file) {
  throw std::system_error(errno, std::generic_category(), what + " " + std::string(file));
}

// Writes all of text; the caller closes fd.
void WriteAll(int fd, std::string_view text, std::string_view file) {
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
  // Hands the descriptor over: the caller closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes, reporting a failure (a write the disk refused shows up here).
  void Close(std::string_view file) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowErrno("Cannot close", file);
  }

 private:
  int fd_;
};

// Only for a file that does not exist yet: O_EXCL never empties one.
int CreateNew(const char* file) {
  return ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, kLogFileMode);
}

// The first line of a file made again after it went.
std::string Recreated() { return "---- Log File recreated by \"" + ProgramPath().string() + "\" ----\n"; }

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

ProtocolFolder::ProtocolFolder(fs::path root, std::pmr::memory_resource* memory)
    : root_(std::move(root)), memory_(memory) {}

std::shared_ptr<ProtocolWriter> ProtocolFolder::Create(std::string_view login, std::string_view address,
                                                       text::TDateTime now) {
  const text::DateTimeParts t = text::DecodeDateTime(now);
  const fs::path folder = root_ / text::Format("%.2d-%.2d-%.4d", {t.day, t.month, t.year});
  fs::create_directories(folder);
  const std::string stamp = text::Format("(%.2d-%.2d-%.2d)", {t.hour, t.minute, t.second});
  const std::string base = ProtocolFileLogin(login) + stamp;
  const std::string second = folder.string() + "|" + stamp;
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    int n;
    {
      std::lock_guard lock(mutex_);
      if (second_ != second) {
        second_ = second;
        next_.clear();
      }
      n = next_.try_emplace(base, 1).first->second++;
    }
    const std::string file = (folder / ((n == 1 ? base : base + "-" + std::to_string(n)) + ".log")).string();
    Fd fd(CreateNew(file.c_str()));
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
    return std::allocate_shared<ProtocolWriter>(std::pmr::polymorphic_allocator<ProtocolWriter>(memory_),
                                                file, fd.Release(), memory_);
  }
  errno = EEXIST;
  ThrowErrno("No free protocol file name for", (folder / (base + ".log")).string());
}

ProtocolWriter::ProtocolWriter(std::string_view file, int fd, std::pmr::memory_resource* memory)
    : file_(file, memory), fd_(fd) {}

std::shared_ptr<ProtocolWriter> ProtocolWriter::Finished(std::string_view file) {
  return std::make_shared<ProtocolWriter>(file, -1, std::pmr::get_default_resource());
}

ProtocolWriter::~ProtocolWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void ProtocolWriter::Append(std::initializer_list<std::pair<std::string_view, char>> messages) {
  const std::string stamp = LogTimestamp();
  std::string lines;
  for (const auto& [text, mark] : messages) lines += LogMessageLine(text, mark, stamp);
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) ThrowErrno("Cannot examine", file_);
    if (st.st_nlink > 0) return WriteAll(fd_, lines, file_);
    // Deleted while open: made again, and the open file is the new one from now on.
    Fd created(CreateNew(file_.c_str()));
    if (created.get() < 0) ThrowErrno("Cannot create", file_);
    WriteAll(created.get(), Recreated() + lines, file_);
    ::close(fd_);
    fd_ = created.Release();
    return;
  }
  // Finished: opened for this write alone.
  Fd fd(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT) ThrowErrno("Cannot open", file_);
    Fd created(CreateNew(file_.c_str()));
    if (created.get() < 0) ThrowErrno("Cannot create", file_);
    WriteAll(created.get(), Recreated() + lines, file_);
    created.Close(file_);
    return;
  }
  WriteAll(fd.get(), lines, file_);
  fd.Close(file_);
}

bool ProtocolWriter::Gone() {
  std::lock_guard lock(mutex_);
  struct stat st;
  if (fd_ >= 0) return ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
  return ::stat(file_.c_str(), &st) != 0 && errno == ENOENT;
}

fs::path ProtocolWriter::Path() {
  std::lock_guard lock(mutex_);
  return file_;
}

fs::path ProtocolWriter::Finish() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return file_;
  const std::string finished = FinishedProtocolName(std::string_view(file_)).string();
  if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, finished.c_str(), RENAME_NOREPLACE) != 0) {
    ThrowErrno("Cannot rename " + std::string(file_) + " to", finished);
  }
  file_ = finished;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ThrowErrno("Cannot close", file_);
  return file_;
}

fs::path FinishedProtocolName(const fs::path& file) {
  std::string name = file.string();
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0) name.resize(name.size() - 4);
  return name + "done";
}

std::string ReadProtocolText(const fs::path& file, call::Charge& held) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + file.string() + "\"");
  // The text's size, a line at a time, before the text is made: each line, its CR LF.
  size_t size = 0;
  std::string line;
  while (std::getline(in, line)) size += line.size() - (!line.empty() && line.back() == '\r') + 2;
  db::Take(held, static_cast<std::int64_t>(size));
  in.clear();
  in.seekg(0);
  std::string text;
  text.reserve(size);
  while (std::getline(in, line) && text.size() < size) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace talvex::core
