/*
 * Cuts client text to kClientTextMaxChars UTF-8 characters and, when cut, appends a marker
 * counting the whole text's characters.
 */
#include "server/core/log/client_text.h"

#include "platform/text/utf.h"

namespace talvex::core {

std::string ClientText(std::string_view text) {
  const std::string_view kept = text::Utf8Prefix(text, kClientTextMaxChars);
  std::string out(kept);
  if (kept.size() < text.size()) {
    out += "…[обрезано, всего символов: " + std::to_string(text::Utf8Length(text)) + "]";
  }
  return out;
}

}  // namespace talvex::core
