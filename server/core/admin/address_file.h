#pragma once
// The file that holds the admin page's address with its key: one running server's at a time.
//
// The file is written under another name and renamed over, so that a reader never finds it
// half written; what marks it as a running server's is therefore a write lock (fcntl) held on
// a sibling, FILE + ".lock", from before the file is written until it is removed. A second
// server naming the same file finds the lock held and writes nothing; a server that ended
// without removing its file (killed) holds no lock any more, and the next one writes over it.
//
// Threads: one owner.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace talvex::core {

class AdminAddressFile {
 public:
  // Takes `file` for this process. Throws std::runtime_error, touching nothing of the holder's,
  // when a running process holds it (the text names that process and the way out, talvex-
  // server's --admin-url-file), or when its lock cannot be made or taken.
  explicit AdminAddressFile(std::filesystem::path file);
  // Removes the file, if it is still the one Write wrote, and the lock's file, then lets the
  // lock go.
  ~AdminAddressFile();
  AdminAddressFile(const AdminAddressFile&) = delete;
  AdminAddressFile& operator=(const AdminAddressFile&) = delete;

  // Writes `text` as the file's whole content, mode 0600, replacing what was there. Throws
  // std::runtime_error when it cannot.
  void Write(const std::string& text);

 private:
  std::filesystem::path file_;
  std::filesystem::path lock_file_;
  int lock_fd_ = -1;
  dev_t written_device_ = 0;  // the file Write wrote, to remove that one alone
  ino_t written_inode_ = 0;
};

}  // namespace talvex::core
