#pragma once
// The server log as the admin page's log viewer shows it: the whole current file, and the
// matches of a search marked in it.
#include <string>
#include <string_view>

namespace talvex::core {

struct LogContent {
  enum class State { kMissing, kFailed, kRead };
  State state = State::kMissing;
  std::string text;  // the file (kRead) or the reason it could not be read (kFailed)
};

// Reads the file whole. A file name that is empty or names no file gives kMissing; any other
// failure kFailed with the system's message.
LogContent ReadLogContent(const std::string& file_name);

// The text as HTML (escaped) with every match of `find` in a <mark>, the first one with the id
// "found". Matching ignores the case of ASCII and Cyrillic letters. `found` tells whether there
// was one; an empty `find` marks nothing.
std::string MarkMatches(std::string_view text, std::string_view find, bool& found);

}  // namespace talvex::core
