#pragma once
// The client protocol files: one text file per registration, in the server log's line layout
// (log_lines.h), kept closed between writes.
//
//   <root>/dd-mm-yyyy/<login>(hh-mm-ss).log      while the registration lasts
//   <root>/dd-mm-yyyy/<login>(hh-mm-ss)done      after it ended
//
// A login is made fit for a file name first (ProtocolFileLogin), so no login can reach outside
// its day's folder. Files are never emptied: a name already taken (the same login registering
// twice in one second) gets a number, "<login>(hh-mm-ss)-2.log", and a write that cannot
// open an existing file fails instead of creating it anew.
//
// These functions do no locking: the users registry serialises the writes of one file.
// Failures throw std::system_error (or std::filesystem::filesystem_error).
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text/datetime.h"

namespace talvex::core {

// The login as it goes into a file name: characters that a file name cannot hold on this or
// another common system (/ \ : * ? " < > | and control characters) become '_', and the result
// is cut to at most 200 bytes at a character boundary.
std::string ProtocolFileLogin(std::string_view login);

// Creates the day's folder (with its parents) and a new protocol file for the registration
// of `login` at `now`, holding the first line
//   ---- USER File log created for user"<login> IP:<address> " ----
// and answers its full path.
std::filesystem::path CreateProtocolFile(const std::filesystem::path& root, std::string_view login,
                                         std::string_view address, text::TDateTime now);

// Appends one message (LogMessageLines of text and mark, stamped now) to the file. A file that
// no longer exists is created again, beginning with the line
//   ---- Log File recreated by "<program path>" ----
// A file that exists but does not open is left as it is and the write fails.
void AppendProtocol(const std::filesystem::path& file, std::string_view text, char mark);

// The name a protocol file takes when its registration ends: ".log" replaced by "done".
std::filesystem::path FinishedProtocolName(const std::filesystem::path& file);

// The file's lines, each followed by CR LF (a line's own CR dropped), as the user lists show
// a protocol.
std::string ReadProtocolText(const std::filesystem::path& file);

// Renames from to to; fails when to exists (nothing is overwritten).
void RenameProtocol(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace talvex::core
