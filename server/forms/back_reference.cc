/*
 * Reads a back reference's kind from its object text: the surrounding blanks are trimmed, then
 * only plain decimal digits are accepted.
 */
#include "server/forms/back_reference.h"

namespace talvex::forms {

std::optional<int32_t> BackReferenceKind(const std::string& object) {
  const size_t first = object.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const size_t last = object.find_last_not_of(' ');
  // Text of blanks alone has already returned, so last is found too and the substring is never
  // empty.
  const std::string digits = object.substr(first, last - first + 1);
  // Nine digits at most: an id always fits.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

}  // namespace talvex::forms
