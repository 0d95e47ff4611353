#include "server/kernel/protocol_path.h"

#include <algorithm>
#include <iterator>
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

// `file` with every link resolved, when it is a protocol file: a regular file named "*.log" or
// "*done" in a folder right below `root` (resolved already).
std::optional<fs::path> ProtocolFileIn(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  const fs::path relative = resolved.lexically_relative(root);
  if (std::distance(relative.begin(), relative.end()) != 2 || *relative.begin() == "..") {
    return std::nullopt;
  }
  const std::string name = resolved.filename().string();
  if (!name.ends_with(".log") && !name.ends_with("done")) return std::nullopt;
  return resolved;
}

}  // namespace

std::optional<fs::path> FindProtocolFile(const fs::path& protocol_root, std::string_view file_name) {
  if (file_name.empty() || file_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(protocol_root, ec);
  if (ec) return std::nullopt;
  std::string name(file_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path file = protocol_root.parent_path() / fs::path(name);  // an absolute name stands alone
  if (std::optional<fs::path> found = ProtocolFileIn(root, file)) return found;
  if (fs::exists(file, ec)) return std::nullopt;  // there, but no protocol file
  return ProtocolFileIn(root, FinishedName(file));
}

std::string CreatedProtocolName(const fs::path& protocol_root, const fs::path& file) {
  std::string name = file.filename().string();
  if (!name.ends_with(".log") && name.ends_with("done")) name.replace(name.size() - 4, 4, ".log");
  return (protocol_root / file.parent_path().filename() / name).string();
}

}  // namespace talvex::kernel
