/*
 * Reads the server log file whole into a LogContent and renders text as escaped HTML with search
 * matches in mark elements; LogView in admin_views.cc passes the text of a kRead LogContent to
 * MarkMatches.
 */
#include "server/core/admin/log_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text/strings.h"
#include "server/core/admin/html_text.h"

namespace talvex::core {

LogContent ReadLogContent(const std::string& file_name) {
  LogContent content;
  if (file_name.empty()) return content;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(file_name.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    // A missing file stays kMissing with empty text; any other open failure becomes kFailed with
    // strerror's message.
    if (errno != ENOENT) {
      content.state = LogContent::State::kFailed;
      content.text = std::strerror(errno);
    }
    return content;
  }
  // Reads in 64 KiB chunks until fread returns 0, which ends both at end of file and on error;
  // ferror then tells the two apart.
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.text.append(buffer, n);
  if (std::ferror(file.get())) {
    content.state = LogContent::State::kFailed;
    content.text = std::strerror(errno);
    return content;
  }
  content.state = LogContent::State::kRead;
  return content;
}

std::string MarkMatches(std::string_view text, std::string_view find, bool& found) {
  found = false;
  if (find.empty()) return HtmlEscape(text);
  // The case mapping keeps every letter's length in bytes, so offsets in the mapped text are
  // offsets in the text; should that ever not hold, the case counts.
  std::string haystack = text::UpperCase(text);
  std::string needle = text::UpperCase(find);
  if (haystack.size() != text.size() || needle.size() != find.size()) {
    haystack = text;
    needle = find;
  }
  std::string html;
  std::size_t from = 0;
  for (std::size_t at; (at = haystack.find(needle, from)) != std::string::npos;
       from = at + needle.size()) {
    html += HtmlEscape(text.substr(from, at - from));
    // Only the first match gets the id, the target of the search form's #found.
    html += found ? "<mark>" : "<mark id=\"found\">";
    html += HtmlEscape(text.substr(at, needle.size()));
    html += "</mark>";
    found = true;
  }
  html += HtmlEscape(text.substr(from));
  return html;
}

}  // namespace talvex::core
