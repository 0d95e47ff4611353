#pragma once
// Text in HTML: every shown text of the admin page goes through here.
#include <string>
#include <string_view>

namespace talvex::core {

// The text with & < > " ' as character references: safe as element text and as a quoted
// attribute value.
std::string HtmlEscape(std::string_view text);

}  // namespace talvex::core
