#pragma once
// Text that came from a client, made fit for a log or protocol line: whatever a client sends
// (a login of a megabyte, line breaks, terminal escape sequences), it can neither grow the log
// without bound nor forge a line of its own.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvex::core {

// The most characters of one client value that a line shows.
inline constexpr std::size_t kClientTextMaxChars = 256;

// The first kClientTextMaxChars characters of `text` (UTF-8 characters) with their control
// characters, line breaks included, written as visible escapes (EscapeControls); a longer text
// is marked as cut: "…[обрезано, всего символов: N]", N counting the whole text.
std::string ClientText(std::string_view text);

}  // namespace talvex::core
