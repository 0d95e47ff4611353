/*
 * Text steps over byte sets: dropping or blanking the bytes of a set, trimming blanks and control
 * bytes from both ends, and replacing every occurrence of a substring.
 */
#include "server/fulltext/char_sets.h"

namespace talvex::fulltext {

std::string DeleteCharsInSet(std::string_view text, const ByteSet& set) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (!set.Has(c)) result += c;
  }
  return result;
}

// The length stays the same, so byte positions in the result match those in the input.
std::string BlankCharsInSet(std::string_view text, const ByteSet& set) {
  std::string result(text);
  for (char& c : result) {
    if (set.Has(c)) c = ' ';
  }
  return result;
}

std::string_view Trim(std::string_view text) {
  // Comparing as unsigned keeps code page 1251 letters (bytes 128 and up) from counting as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  // The search goes on past each replacement, so replaced text is never searched again: "aaa" with
  // "aa" replaced by "b" gives "ba".
  for (std::size_t found; (found = text.find(from, pos)) != std::string_view::npos;
       pos = found + from.size()) {
    result.append(text, pos, found - pos).append(to);
  }
  return result.append(text, pos);
}

}  // namespace talvex::fulltext
