#include "server/core/log/log_lines.h"

#include "platform/text/clock.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"

namespace talvex::core {
namespace {

void AppendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
    } else if (byte < 0x80) {
      AppendEscape(out, "\\x", byte, 2);
      ++i;
    } else {
      const size_t start = i;
      const char32_t cp = text::NextCodePoint(text, i);
      const std::string_view bytes = text.substr(start, i - start);
      if (cp == text::kReplacementChar && bytes != "\xEF\xBF\xBD") {
        for (unsigned char b : bytes) AppendEscape(out, "\\x", b, 2);
      } else if (cp < 0xA0 || cp == 0x2028 || cp == 0x2029) {
        AppendEscape(out, "\\u", cp, 4);
      } else {
        out.append(bytes);
      }
    }
  }
  return out;
}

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
    lines.append(EscapeControls(piece)).append("\n");
  };

  std::string_view rest = text::Trim(message);
  for (size_t i = rest.find_first_of("\r\n"); !rest.empty() && i != std::string_view::npos;
       i = rest.find_first_of("\r\n")) {
    add(rest.substr(0, i));
    past_first_line = true;
    size_t next = i + 1;
    if (next < rest.size() && (rest[next] == '\r' || rest[next] == '\n')) ++next;
    rest.remove_prefix(next);
  }
  add(rest);
  return lines;
}

}  // namespace talvex::core
