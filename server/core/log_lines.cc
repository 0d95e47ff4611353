/*
 * Builds the layout's lines for one message by cutting the trimmed text at its line breaks. The
 * first piece gets the mark and timestamp, and later pieces get an indent of the timestamp length
 * plus 3. Pieces that are empty after trimming are dropped.
 */
#include "server/core/log_lines.h"

#include "platform/text/clock.h"
#include "platform/text/strings.h"

namespace talvex::core {

std::string LogTimestamp() { return text::DateTimeToLogText(text::Now()); }

std::string LogMessageLines(std::string_view message, char mark, std::string_view timestamp) {
  if (message.empty()) return "\n";
  std::string lines;
  bool past_first_line = false;
  const auto add = [&](std::string_view piece) {
    piece = text::Trim(piece);
    if (piece.empty()) return;
    if (past_first_line) {
      lines.append(timestamp.size() + 3, ' ');
    } else {
      lines.append(1, mark).append(" ").append(timestamp).append(" ");
    }
    lines.append(piece).append("\n");
  };

  std::string_view rest = text::Trim(message);
  for (size_t i = rest.find_first_of("\r\n"); !rest.empty() && i != std::string_view::npos;
       i = rest.find_first_of("\r\n")) {
    add(rest.substr(0, i));
    past_first_line = true;
    size_t next = i + 1;
    // A break's next character, if CR or LF, belongs to the same break: "a\r\n\r\nb" gives "a",
    // then an empty piece that is dropped, then "b".
    if (next < rest.size() && (rest[next] == '\r' || rest[next] == '\n')) ++next;
    rest.remove_prefix(next);
  }
  add(rest);
  return lines;
}

}  // namespace talvex::core
