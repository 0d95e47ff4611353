#pragma once
// The two string helpers the server's routines share.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace talvex::core {

// text::Format under the name the server's routines use; throws text::FormatError when the
// format does not fit its arguments.
inline std::string FormatStr(std::string_view format, std::initializer_list<text::FormatArg> args) {
  return text::Format(format, args);
}

inline std::string IfThenStr(bool condition, std::string a, std::string b) {
  return condition ? std::move(a) : std::move(b);
}

}  // namespace talvex::core
