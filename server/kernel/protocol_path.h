#pragma once
// Where a client may read a protocol file from (Get_UserLog): only the users' protocol files,
// regular files of a day folder right below the protocol root (USERLOG), named as the users
// registry names them (".log", or "done" once the registration ended), symbolic links resolved
// first. Nothing else of the log folder, the server log and whatever lies beside it included,
// is reachable by any name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::kernel {

// The file that `file_name` names for reading. A name with a separator ("\" or "/") is a path,
// taken from the log folder (the protocol root's parent, where clients' names start) when
// relative; a plain name is a file of the log folder itself. When that file does not exist,
// the same path with its extension replaced by "done" (the name a protocol file takes when its
// registration ends) is tried. Nothing when neither is a protocol file as above. Never throws
// for a bad name.
std::optional<std::filesystem::path> FindProtocolFile(const std::filesystem::path& protocol_root,
                                                      std::string_view file_name);

// The name a protocol file that FindProtocolFile found had when the users registry made it,
// as user_log.file_name keeps it: `protocol_root` as given, the file's day folder, and ".log"
// in place of a finished file's "done".
std::string CreatedProtocolName(const std::filesystem::path& protocol_root,
                                const std::filesystem::path& file);

}  // namespace talvex::kernel
