/*
 * Builds log lines: LogMessageLine trims a message, prefixes mark and timestamp, and runs the text
 * through EscapeControls so that it stays on one line; UnescapeControls reverses the escaping for
 * readers of the files.
 */
#include "server/core/log/log_lines.h"

#include <optional>

#include "platform/text/clock.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"

namespace talvex::core {
namespace {

void AppendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append(prefix);
  // Emits `digits` upper-case hex digits, most significant nibble first: value 0x1B with 2 digits
  // takes shifts 4 and 0 and gives \x1B.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[value >> shift & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The backslash is doubled first, so that each backslash read back either starts an escape or
    // is a doubled one.
    if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
    } else if (byte == '\r' || byte == '\n') {
      out += byte == '\r' ? "\\r" : "\\n";
      ++i;
    } else if (byte < 0x80) {
      AppendEscape(out, "\\x", byte, 2);
      ++i;
    } else {
      const size_t start = i;
      const char32_t cp = text::NextCodePoint(text, i);
      const std::string_view bytes = text.substr(start, i - start);
      // NextCodePoint returns the replacement character for a bad sequence; unless the bytes
      // really were U+FFFD, each raw byte is escaped so that reading back restores those exact
      // bytes.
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

std::string UnescapeControls(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  // The value of `digits` hexadecimal digits after escaped[i + 1]; nullopt unless all are.
  const auto hex = [&](size_t i, int digits) -> std::optional<unsigned> {
    if (i + 2 + digits > escaped.size()) return std::nullopt;
    unsigned value = 0;
    for (int d = 0; d < digits; ++d) {
      const char c = escaped[i + 2 + d];
      // Only upper-case hex digits are accepted, as AppendEscape writes them; \x1b therefore stays
      // literal text.
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (v < 0) return std::nullopt;
      value = value << 4 | static_cast<unsigned>(v);
    }
    return value;
  };
  for (size_t i = 0; i < escaped.size();) {
    const char next = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
    if (escaped[i] != '\\') {
      out += escaped[i++];
    } else if (next == '\\' || next == 'r' || next == 'n') {
      out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
      i += 2;
    } else if (const auto byte = next == 'x' ? hex(i, 2) : std::nullopt) {
      out += static_cast<char>(*byte);
      i += 4;
    } else if (const auto cp = next == 'u' ? hex(i, 4) : std::nullopt) {
      text::AppendUtf8(out, static_cast<char32_t>(*cp));
      i += 6;
    } else {
      // A backslash that starts no complete escape is copied alone, and the characters after it
      // are read as ordinary text.
      out += escaped[i++];
    }
  }
  return out;
}

std::string LogTimestamp() { return text::DateTimeToLogText(text::Now()); }

std::string LogMessageLine(std::string_view message, char mark, std::string_view timestamp) {
  if (message.empty()) return "\n";
  const std::string_view text = text::Trim(message);
  if (text.empty()) return {};
  std::string line;
  line.append(1, mark).append(" ").append(timestamp).append(" ");
  return line.append(EscapeControls(text)).append("\n");
}

}  // namespace talvex::core
