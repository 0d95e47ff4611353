#pragma once
// The line layout of the server log and the client protocol files: one line per message,
//
//   ? 10-Dec-2026 19:33:27 the message's text
//
// mark, blank, timestamp, blank, text. Inside the text, line breaks and other control characters
// are written as reversible escapes (EscapeControls), so that no text, whoever wrote it, can
// start a line of its own or send the console control sequences. Marks: ' ' information, '!'
// warning, '?' error, 'O' a connection established or restored (and long maintenance
// operations).
#include <string>
#include <string_view>

namespace talvex::core {

// The timestamp of the layout for the current local time: "dd-Mon-yyyy hh:mm:ss", English
// month abbreviations whatever the locale.
std::string LogTimestamp();

// The line of one message, ending in '\n': the text trimmed of blanks and control characters at
// both ends, its control characters (line breaks included) escaped. An empty text gives one
// empty line; a text of blanks gives nothing.
std::string LogMessageLine(std::string_view text, char mark, std::string_view timestamp);

// `text` with its control characters written as escapes that read back to the same bytes: a
// backslash doubled, CR and LF as "\r" and "\n", the other C0 characters and DEL as "\x1B",
// C1 and the line and paragraph separators (which some viewers break lines at) as "\u009B",
// each byte that is no part of a UTF-8 character as "\xFF". Everything else stays as it is.
std::string EscapeControls(std::string_view text);
// The text that EscapeControls wrote as `escaped`: for readers of the log and the protocol
// files. A backslash that starts no escape of that form stays as it is.
std::string UnescapeControls(std::string_view escaped);

}  // namespace talvex::core
