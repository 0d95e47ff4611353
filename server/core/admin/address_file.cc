#include "server/core/admin/address_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

// Tries for the lock this often before giving up: each retry follows a holder that removed
// the lock's file between this process's open and its lock, which a few servers stopping and
// starting at once may repeat, never for long.
constexpr int kLockTries = 100;

struct flock WholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

AdminAddressFile::AdminAddressFile(fs::path file)
    : file_(std::move(file)), lock_file_(file_.string() + ".lock") {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) Fail("make", lock_file_, errno);
    struct flock lock = WholeFileWriteLock();
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
      const int error = errno;
      struct flock holder = WholeFileWriteLock();
      const bool held = (error == EACCES || error == EAGAIN) &&
                        ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
      ::close(fd);
      if (held) {
        throw std::runtime_error(file_.string() + " is the admin page address file of a running server (process " +
                                 std::to_string(holder.l_pid) +
                                 "); --admin-url-file FILE gives this one a file of its own");
      }
      if (error == EACCES || error == EAGAIN) continue;  // let go meanwhile
      Fail("lock", lock_file_, error);
    }
    // The lock counts only on the file that the name still holds: a holder that stopped may
    // have removed it between this open and this lock.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(lock_file_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock_fd_ = fd;
      return;
    }
    ::close(fd);
  }
  throw std::runtime_error("cannot lock " + lock_file_.string() +
                           ": other processes keep taking and removing it");
}

AdminAddressFile::~AdminAddressFile() {
  struct stat named {};
  if (written_inode_ != 0 && ::stat(file_.c_str(), &named) == 0 &&
      named.st_dev == written_device_ && named.st_ino == written_inode_) {
    ::unlink(file_.c_str());
  }
  // Removed while still locked: a process that opened it meanwhile finds, once it has the
  // lock, that the name no longer holds its file, and takes the new one.
  ::unlink(lock_file_.c_str());
  ::close(lock_fd_);
}

// Written whole under another name and renamed over the file, so that a reader (scripts/run, a
// test) never finds it empty or half written; the new file is the owner's alone from its start.
void AdminAddressFile::Write(const std::string& text) {
  const fs::path written = file_.string() + ".new" + std::to_string(::getpid());
  const int fd =
      ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Fail("write", file_, errno);
  struct stat st {};
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fstat(fd, &st) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(written.c_str(), file_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(written.c_str());
    Fail("write", file_, error);
  }
  written_device_ = st.st_dev;
  written_inode_ = st.st_ino;
}

}  // namespace talvex::core
