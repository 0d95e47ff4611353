#pragma once
// Files handed out from mapped folders: client program updates, and report files that the
// database made. A directory name (as the settings' OracleDir or a report package gives it)
// stands for the folder that the settings' DIRECTORIES key maps it to; no other folder is
// ever read, and the file name must be a plain name inside it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"

namespace talvex::core {

// The largest file handed out: what one reply can carry.
inline constexpr std::uintmax_t kMaxUpdateFileSize = 120u << 20;

// The whole content of `file_name` in the folder of `directory`; nullopt when the folder holds
// no such regular file. Its size is charged to `held` before it is allocated (the caller keeps
// the charge with the bytes). Throws std::runtime_error, with a database-style text, for a
// directory that is not mapped ("ORA-22285: ..."), a file name with a path in it, or a file
// that cannot be read or is larger than kMaxUpdateFileSize, and ORA-04030 (db::OracleError)
// past the share of `held`'s holder or the total.
std::optional<std::vector<uint8_t>> ReadUpdateFile(const std::string& directory,
                                                   const std::string& file_name, call::Charge& held);

// Whether `name` is a plain file name: not empty, not "." or "..", no separator or NUL.
bool PlainFileName(const std::string& name);

}  // namespace talvex::core
