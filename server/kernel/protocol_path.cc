#include "server/kernel/protocol_path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;

// The file without its extension, followed by "done".
fs::path FinishedName(const fs::path& file) {
  fs::path finished = file;
  finished.replace_extension();
  return finished.string() + "done";
}

// `file` with every link resolved, when it is a regular file below `root` (resolved already).
std::optional<fs::path> InsideRoot(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  const fs::path relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
  return resolved;
}

}  // namespace

std::optional<fs::path> FindProtocolFile(const fs::path& log_folder, std::string_view file_name) {
  if (file_name.empty() || file_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(log_folder, ec);
  if (ec) return std::nullopt;
  std::string name(file_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path file = log_folder / fs::path(name);  // an absolute name stands alone
  if (std::optional<fs::path> found = InsideRoot(root, file)) return found;
  if (fs::exists(file, ec)) return std::nullopt;  // there but outside, or no regular file
  return InsideRoot(root, FinishedName(file));
}

}  // namespace talvex::kernel
