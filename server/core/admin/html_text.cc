/*
 * Escapes text for HTML one byte at a time; the bytes of multibyte UTF-8 letters pass through
 * unchanged, since none equals one of the five escaped characters.
 */
#include "server/core/admin/html_text.h"

namespace talvex::core {

std::string HtmlEscape(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += c;
    }
  }
  return html;
}

}  // namespace talvex::core
