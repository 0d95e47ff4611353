/*
 * Writes the server log. A TLogFile keeps its folder, current file name, last Create fault and
 * optional mirror stream behind one mutex. Create names a file by the current time and writes a
 * header naming the program; Write renders a message through LogMessageLine and appends it by
 * opening, writing and closing the file. LogFile makes one process-wide instance on first use, in
 * SetLogFolder's folder or else DefaultLogFolder, and the free functions write through it.
 */
#include "server/core/log/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/text/clock.h"
#include "server/core/log/log_lines.h"

namespace talvex::core {
namespace {

// Millisecond precision separates files created within one second; a name that already exists is
// reused by CreateLocked without a second header.
std::string FileStamp() {
  const text::DateTimeParts p = text::DecodeDateTime(text::Now());
  return text::Format("%.2d-%.2d-%.4d-%.2d-%.2d-%.2d-%.3d",
                      {p.day, p.month, p.year, p.hour, p.minute, p.second, p.millisecond});
}

// Appends to the file, opened and closed for this text alone; 0, or the error number when it
// could not. A new file is readable by the server's group at most: the log holds clients'
// logins, addresses and texts.
int Append(const std::string& file_name, std::string_view lines) {
  if (file_name.empty()) return ENOENT;
  const int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogFileMode);
  if (fd < 0) return errno;
  int error = 0;
  while (error == 0 && !lines.empty()) {
    const ssize_t n = ::write(fd, lines.data(), lines.size());
    // EINTR retries the same write; a short write drops what went and loops for the rest, and a
    // zero-byte write becomes EIO instead of looping forever.
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      lines.remove_prefix(static_cast<std::size_t>(n));
    } else {
      error = n < 0 ? errno : EIO;
    }
  }
  // A close error is kept only when the writes succeeded, so the first error is the one returned.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::filesystem::path ProgramPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the bare name talvex is returned, so headers and
  // DefaultLogFolder still get a name.
  return ec ? std::filesystem::path("talvex") : path;
}

// CreateLocked runs without the lock here: no other thread can reach the object during
// construction.
TLogFile::TLogFile(std::filesystem::path folder) : folder_(std::move(folder)) { CreateLocked(); }

void TLogFile::Create() {
  std::lock_guard lock(mutex_);
  CreateLocked();
}

void TLogFile::Create(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
  CreateLocked();
}

void TLogFile::CreateLocked() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec || !std::filesystem::is_directory(folder_, ec)) {
    fault_ = ec ? ec.message() : std::strerror(ENOTDIR);
    return;
  }
  const std::string file_name = (folder_ / ("SERVER(" + FileStamp() + ").log")).string();
  // file_name_ and fault_ change only on success, so after a failed Create messages still go to
  // the previous file, or to none while file_name_ is empty.
  if (!std::filesystem::exists(file_name, ec)) {
    const int error =
        Append(file_name, "---- Log File created by \"" + ProgramPath().string() + "\" ----\n");
    if (error != 0) {
      fault_ = std::strerror(error);
      return;
    }
  }
  file_name_ = file_name;
  fault_.clear();
}

void TLogFile::Write(std::string_view text, char mark) {
  std::lock_guard lock(mutex_);
  try {
    const std::string lines = LogMessageLine(text, mark, LogTimestamp());
    // Append's error is dropped: the message is lost, and an empty file_name_ makes Append return
    // ENOENT at once.
    Append(file_name_, lines);
    if (mirror_ != nullptr) {
      std::fputs(lines.c_str(), mirror_);
      std::fflush(mirror_);
    }
  } catch (const std::exception&) {
    // Out of memory or a clock outside the calendar: this message is lost, as a failed write.
  }
}

void TLogFile::WriteFmt(std::string_view format, std::initializer_list<text::FormatArg> args,
                        char mark) {
  Write(text::Format(format, args), mark);
}

void TLogFile::MirrorTo(std::FILE* mirror) {
  std::lock_guard lock(mutex_);
  mirror_ = mirror;
}

std::string TLogFile::FileName() const {
  std::lock_guard lock(mutex_);
  return file_name_;
}

std::string TLogFile::Fault() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

namespace {

std::mutex global_mutex;
TLogFile* global_log = nullptr;  // never deleted: see LogFile
std::filesystem::path global_folder;

}  // namespace

std::filesystem::path DefaultLogFolder() {
  const std::filesystem::path program = ProgramPath();
  return program.parent_path() / "LOG" / program.stem();
}

void SetLogFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(global_mutex);
  global_folder = folder;
  if (global_log != nullptr) global_log->Create(folder);
}

TLogFile& LogFile() {
  std::lock_guard lock(global_mutex);
  if (global_log == nullptr) {
    // Made with new and never deleted, so threads still logging at process exit never reach a
    // destroyed object.
    global_log = new TLogFile(global_folder.empty() ? DefaultLogFolder() : global_folder);
  }
  return *global_log;
}

void LogMessage(std::string_view text, char mark) { LogFile().Write(text, mark); }

void LogMessageFmt(std::string_view format, std::initializer_list<text::FormatArg> args,
                   char mark) {
  LogFile().WriteFmt(format, args, mark);
}

void ShowError(std::string_view text) { LogMessage(text, '?'); }

std::string FindFreeFileName(const std::filesystem::path& folder, std::string_view mask) {
  // Formatting with 0 and then 1 catches a mask without a number: both give the same name, which
  // is rejected at i == 1 rather than looping forever.
  const std::string first = text::Format(mask, {0});
  for (int i = 0;; ++i) {
    std::string name = i == 0 ? first : text::Format(mask, {i});
    if (i == 1 && name == first) {
      throw std::invalid_argument("FindFreeFileName: the mask \"" + std::string(mask) +
                                  "\" holds no number");
    }
    std::error_code ec;
    // An error from exists counts as no file, so that name is returned.
    if (!std::filesystem::exists(folder / name, ec)) return name;
  }
}

}  // namespace talvex::core
