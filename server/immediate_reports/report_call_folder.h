#pragma once
// One HTML report call's share of the REPORTS folder: a folder of the call's own, made under
// REPORTS with a name no other call has, open to the server's account alone, and removed with
// everything in it when the call ends. The stored file that the report's command reads is
// written there under a name that passed ReportFileName, so a call writes and deletes only
// what it made itself, and no name a client gives reaches any other file.
//
// Two servers may share the folder, and a server that ends during a call (killed, or its
// machine down) leaves the call's folder behind. So each server names its call folders after
// itself ("call-<host>-<pid>-XXXXXX") and, from its first call folder there on, holds a lock on
// its file "server-<host>-<pid>.lock" beside them for as long as it runs: at start, a server
// removes the call folders of every server whose lock it can take (that server has ended), and
// leaves those of servers that run and folders named otherwise.
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/variant/variant.h"

namespace talvex::immediate_reports {

// The most bytes a stored file may inflate to in a call's folder: 128 MiB, the largest message
// a client may send, so the largest file a client could have stored as it is. A stored zip
// bomb stops there (1 MB of it would make 1 GiB), and its file goes with the call.
inline constexpr std::size_t kMaxReportFileBytes = std::size_t{128} << 20;

// The settings' directory whose folder holds the call folders.
inline constexpr const char* kReportsDirectory = "REPORTS";

// Removes from `reports` the call folders (and lock files) of the servers that no longer run,
// as above. Failures are let be: a folder that cannot be read or removed stays.
void RemoveLeftCallFolders(const std::filesystem::path& reports);

// Whether `name` may name the report's file: 1 to 128 characters of UTF-8, no control
// character and none of / \ : * ? " < > |, not beginning with '.', '-' or a blank (no hidden
// file, nothing a program reads as an option), not ending with '.' or a blank.
bool ReportFileName(const std::string& name);

class ReportCallFolder {
 public:
  // Makes the folder "call-<host>-<pid>-XXXXXX" (mode 0700) in `reports`, after taking this
  // server's lock there. Throws std::system_error.
  explicit ReportCallFolder(const std::filesystem::path& reports);
  // Removes the folder with whatever the call and its command left in it (links themselves,
  // never what they point at); a failure is let be.
  ~ReportCallFolder();
  ReportCallFolder(const ReportCallFolder&) = delete;
  ReportCallFolder& operator=(const ReportCallFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Writes the byte array `packed`, zlib-inflated, as file `name` of the folder. Throws
  // std::invalid_argument for a name ReportFileName refuses, core::PackError for data that are
  // no zlib stream or inflate past kMaxReportFileBytes, std::runtime_error for a failed write;
  // what was written of it stays until the folder goes.
  void WriteFile(const std::string& name, const Variant& packed);

 private:
  std::filesystem::path path_;
};

}  // namespace talvex::immediate_reports
