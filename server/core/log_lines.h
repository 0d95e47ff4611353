#pragma once
// The line layout of the server log and the client protocol files:
//
//   ? 10-Dec-2026 19:33:27 first line of the message
//                          continuation lines, indented under the text
//
// mark, blank, timestamp, blank, text; continuation lines are indented by the timestamp's
// length plus 3. Marks: ' ' information, '!' warning, '?' error, 'O' a connection established
// or restored (and long maintenance operations).
#include <string>
#include <string_view>

namespace talvex::core {

// The timestamp of the layout for the current local time: "dd-Mon-yyyy hh:mm:ss", English
// month abbreviations whatever the locale.
std::string LogTimestamp();

// The lines of one message, each ending in '\n'. The text is trimmed of blanks and control
// characters; each line break (CR LF, LF CR, CR CR or LF LF count as one) starts a new line,
// pieces that are empty after trimming are left out. An empty text gives one empty line; a
// text of blanks gives nothing.
std::string LogMessageLines(std::string_view text, char mark, std::string_view timestamp);

}  // namespace talvex::core
