#pragma once
// Text that came from a client, made fit for a log or protocol line: whatever a client sends
// (a login of a megabyte), it cannot grow the log without bound. Its line breaks and control
// characters are escaped by the line layout itself (log_lines.h), as every logged text's are.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvex::core {

// The most characters of one client value that a line shows.
inline constexpr std::size_t kClientTextMaxChars = 256;

// The first kClientTextMaxChars characters of `text` (UTF-8 characters); a longer text is
// marked as cut: "…[обрезано, всего символов: N]", N counting the whole text.
std::string ClientText(std::string_view text);

}  // namespace talvex::core
