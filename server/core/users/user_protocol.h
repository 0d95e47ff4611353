#pragma once
// The client protocol files: one text file per registration, in the server log's line layout
// (log_lines.h), kept open between writes until the registration ends.
//
//   <root>/dd-mm-yyyy/<login>(hh-mm-ss).log      while the registration lasts
//   <root>/dd-mm-yyyy/<login>(hh-mm-ss)done      after it ended
//
// A login is made fit for a file name first (ProtocolFileLogin), so no login can reach outside
// its day's folder. Files are never emptied: a name already taken (the same login registering
// twice in one second) gets a number, "<login>(hh-mm-ss)-2.log", and a write that cannot
// open an existing file fails instead of creating it anew.
//
// Failures throw std::system_error (or std::filesystem::filesystem_error).
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/call/call_memory.h"
#include "platform/text/datetime.h"

namespace talvex::core {

// The login as it goes into a file name: characters that a file name cannot hold on this or
// another common system (/ \ : * ? " < > | and control characters) become '_', and the result
// is cut to at most 200 bytes at a character boundary.
std::string ProtocolFileLogin(std::string_view login);

class ProtocolWriter;

// The protocol files under one root folder. Names come from a counter per day folder and name
// base: logins of one user in one second used to try every taken name from the first, a
// square of failed opens. Safe to call from any thread.
class ProtocolFolder {
 public:
  // The writers, with their file names, live in `memory` (see TUsers), which must outlive them.
  ProtocolFolder(std::filesystem::path root, std::pmr::memory_resource* memory);
  const std::filesystem::path& Root() const { return root_; }

  // Creates the day's folder (with its parents) and a new protocol file for the registration
  // of `login` at `now`, holding the first line
  //   ---- USER File log created for user"<login> IP:<address> " ----
  // and answers it open. The name is its base's next number (the first, 1, for a base new this
  // second), created with O_EXCL (never an existing file: a file left by an earlier run moves
  // the counter on) and kept only while its finished name is free.
  std::shared_ptr<ProtocolWriter> Create(std::string_view login, std::string_view address,
                                         text::TDateTime now);

 private:
  const std::filesystem::path root_;
  std::pmr::memory_resource* const memory_;
  std::mutex mutex_;
  // The next numbers of the current second's bases; an earlier second's go with it.
  std::string second_;               // GUARDED_BY(mutex_): "<day folder>|hh-mm-ss"
  std::map<std::string, int> next_;  // GUARDED_BY(mutex_)
};

// One registration's protocol file, kept open between writes (a login and a call write a few
// lines each, and opening the file for each cost as much as the writing). Safe to call from
// any thread: its own lock, never the users registry's, is held while it writes.
//   - A file deleted meanwhile (its link count 0) is made again by the next write, beginning
//     with the line ---- Log File recreated by "<program path>" ----
//   - A file renamed by someone else is written on under its new name.
//   - Finish renames it to its finished name and closes it; later lines open the finished
//     file for each write, one that no longer exists being made again as above. A path that
//     exists but does not open as a file is left as it is, and the write fails.
class ProtocolWriter {
 public:
  // The file's name lives in `memory`, as the writer does.
  ProtocolWriter(std::string_view file, int fd, std::pmr::memory_resource* memory);
  // A writer of a finished file (opened for each write), as Finish leaves one.
  static std::shared_ptr<ProtocolWriter> Finished(std::string_view file);
  ~ProtocolWriter();
  ProtocolWriter(const ProtocolWriter&) = delete;
  ProtocolWriter& operator=(const ProtocolWriter&) = delete;

  // Appends messages (LogMessageLine of text and mark, stamped now) in one write, so that no
  // other writer's line comes between them.
  void Append(std::initializer_list<std::pair<std::string_view, char>> messages);
  void Append(std::string_view text, char mark) { Append({{text, mark}}); }
  // Whether the file is gone: deleted while open, or missing once finished.
  bool Gone();
  // Renames the file to FinishedProtocolName (failing when that exists: nothing is
  // overwritten) and closes it; nothing more when finished already. Answers the finished path.
  std::filesystem::path Finish();
  // Where the file is now: as created, or its finished name.
  std::filesystem::path Path();

 private:
  std::mutex mutex_;
  std::pmr::string file_;  // GUARDED_BY(mutex_)
  int fd_;                      // GUARDED_BY(mutex_): -1 once finished
};

// The name a protocol file takes when its registration ends: ".log" replaced by "done".
std::filesystem::path FinishedProtocolName(const std::filesystem::path& file);

// The file's lines, each followed by CR LF (a line's own CR dropped), as the user lists show
// a protocol. The text's size is counted first and charged to `held` before the text is made
// (ORA-04030 past the user's share or the total); the caller keeps the charge with the text.
std::string ReadProtocolText(const std::filesystem::path& file, call::Charge& held);

}  // namespace talvex::core
