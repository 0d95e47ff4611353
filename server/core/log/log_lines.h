#pragma once
// The line layout of the server log and the client protocol files:
//
//   ? 10-Dec-2026 19:33:27 first line of the message
//                          continuation lines, indented under the text
//
// mark, blank, timestamp, blank, text; continuation lines are indented by the timestamp's
// length plus 3. Inside a line, control characters are written as visible escapes
// (EscapeControls), so that no text can send the console control sequences. Marks: ' ' information, '!' warning, '?' error, 'O' a connection established
// or restored (and long maintenance operations).
#include <string>
#include <string_view>

namespace talvex::core {

// The timestamp of the layout for the current local time: "dd-Mon-yyyy hh:mm:ss", English
// month abbreviations whatever the locale.
std::string LogTimestamp();

// The lines of one message, each ending in '\n'. The text is trimmed of blanks and control
// characters; each line break (CR LF, LF CR, CR CR or LF LF count as one) starts a new line,
// pieces that are empty after trimming are left out, the others have their control characters
// escaped. An empty text gives one empty line; a text of blanks gives nothing.
std::string LogMessageLines(std::string_view text, char mark, std::string_view timestamp);

// `text` with its control characters written as visible escapes: C0 (line breaks too) and DEL
// as "\x1B", C1 and the line and paragraph separators (which some viewers break lines at) as
// "\u009B", each byte that is no part of a UTF-8 character as "\xFF".
// Everything else, backslashes included, stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace talvex::core
