#pragma once
// Where a client may read a protocol file from (Get_UserLog): only regular files inside the
// server log's folder tree, symbolic links resolved first, so no name reaches anything else.
#include <filesystem>
#include <optional>
#include <string_view>

namespace talvex::kernel {

// The file that `file_name` names for reading. A name with a separator ("\" or "/") is a path,
// taken from `log_folder` when relative; a plain name is a file of `log_folder` itself. When
// that file does not exist, the same path with its extension replaced by "done" (the name a
// protocol file takes when its registration ends) is tried. Nothing when neither is a regular
// file inside `log_folder` once every link is resolved. Never throws for a bad name.
std::optional<std::filesystem::path> FindProtocolFile(const std::filesystem::path& log_folder,
                                                      std::string_view file_name);

}  // namespace talvex::kernel
