/*
 * Reads a vocabulary code and a single-quoted SQL literal out of text, trimming spaces first; the
 * code may also come quoted, as in "' 42 '", which gives 42.
 */
#include "server/kernel/vocab_keys.h"

#include <charconv>

#include "platform/text/strings.h"

namespace talvex::kernel {

std::optional<int32_t> ParseVocabCode(std::string_view text) {
  text = text::Trim(text);
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text::Trim(text.substr(1, text.size() - 2));
  }
  int32_t code = 0;
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, code);
  // Any text left after the number fails: "42x" and "" give nothing, and out-of-range values fail
  // through from_chars.
  if (text.empty() || error != std::errc() || last != end) return std::nullopt;
  return code;
}

std::optional<std::string> ParseSqlLiteral(std::string_view text) {
  text = text::Trim(text);
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  std::string value;
  const std::string_view inner = text.substr(1, text.size() - 2);
  // A doubled quote becomes one: "'it''s'" gives it's, while "'a'b'" gives nothing.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\'') {
      if (i + 1 == inner.size() || inner[i + 1] != '\'') return std::nullopt;  // a lone quote
      ++i;
    }
    value += inner[i];
  }
  return value;
}

}  // namespace talvex::kernel
