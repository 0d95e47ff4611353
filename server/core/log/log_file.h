#pragma once
// The server log: one text file per run (and per restart asked for by a client), written
// line by line in the layout of log_lines.h.
//
// Every message opens the file, appends and closes it, so the file on disk is always whole and
// other programs may read it at any time. One lock serialises the writers: a message's lines
// are never interleaved with another's, and messages appear in the order their writers got
// the lock. Writing never throws; a message that cannot be written is lost and the next one
// tries again.
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace talvex::core {

// The mode of every log and protocol file the server creates: they hold clients' logins,
// addresses and what they did, so the server's account writes them and its group may read
// them; nobody else.
inline constexpr mode_t kLogFileMode = 0640;

class TLogFile {
 public:
  // Creates the folder (with its parents) and the first file in it.
  explicit TLogFile(std::filesystem::path folder);
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Starts a new file named with the current time, "SERVER(dd-mm-yyyy-hh-mm-ss-zzz).log",
  // whose first line names the program. When the folder cannot be made or the file cannot be
  // written in it, the current file (if any) stays in use and Fault says why. The second form
  // moves the log to another folder first.
  void Create();
  void Create(const std::filesystem::path& folder);

  // Appends one message (see LogMessageLine). Safe from any thread.
  void Write(std::string_view text, char mark = ' ');
  // Formats (text::Format) and appends; a format that does not fit its arguments throws
  // text::FormatError and writes nothing.
  void WriteFmt(std::string_view format, std::initializer_list<text::FormatArg> args,
                char mark = ' ');

  // Also copies every line to `mirror` (stderr for a server run in the foreground); nullptr
  // stops it.
  void MirrorTo(std::FILE* mirror);

  // Full path of the current file; empty when no file could ever be created.
  std::string FileName() const;
  // Why the last Create started no file, as the system said it ("Permission denied"); empty
  // when it started one.
  std::string Fault() const;

 private:
  void CreateLocked();

  mutable std::mutex mutex_;
  std::filesystem::path folder_;
  std::string file_name_;
  std::string fault_;
  std::FILE* mirror_ = nullptr;
};

// The program's full path (the first line of every log and protocol file names it).
std::filesystem::path ProgramPath();

// The folder of the server log unless told otherwise: LOG/<program name> beside the program.
std::filesystem::path DefaultLogFolder();

// Puts the server log in `folder`: before first use it decides where LogFile is created, later
// it starts a new file there.
void SetLogFolder(const std::filesystem::path& folder);

// The server's log, created on first use and never destroyed (broker threads may write while
// the process ends).
TLogFile& LogFile();

void LogMessage(std::string_view text, char mark = ' ');
// Throws text::FormatError, writing nothing, when the format does not fit its arguments.
void LogMessageFmt(std::string_view format, std::initializer_list<text::FormatArg> args,
                   char mark = ' ');

// There is no desktop to show an error box on: the text goes to the server log, marked '?'.
void ShowError(std::string_view text);

// The first name that mask formats with 0, 1, 2, ... ("archive%d.log") under which no file
// exists in folder. The name alone, without the folder. Throws std::invalid_argument for a
// mask that holds no number and text::FormatError for one that does not format an integer.
std::string FindFreeFileName(const std::filesystem::path& folder, std::string_view mask);

}  // namespace talvex::core
