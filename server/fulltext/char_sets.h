#pragma once
// The byte sets of the full-text packing and the text steps over them. Texts here are code page
// 1251 bytes (text_packer.h converts at the edge).
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace talvex::fulltext {

class ByteSet {
 public:
  // The bytes of the closed ranges given.
  constexpr ByteSet(std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [first, last] : ranges) {
      for (int b = first; b <= last; ++b) in_[static_cast<std::size_t>(b)] = true;
    }
  }
  constexpr bool Has(char c) const { return in_[static_cast<unsigned char>(c)]; }
  // The bytes of this set that `other` lacks.
  constexpr ByteSet Without(const ByteSet& other) const {
    ByteSet result = *this;
    for (std::size_t b = 0; b < in_.size(); ++b) result.in_[b] = in_[b] && !other.in_[b];
    return result;
  }

 private:
  std::array<bool, 256> in_{};
};

// Control characters but the tab, and the bytes 126 to 191: the tilde, DEL and every 1251
// character outside the letters А-я ("ё", "«»", the dashes and "№" among them), which are
// deleted, not blanked.
inline constexpr ByteSet kDeletedChars{{0, 8}, {10, 31}, {126, 191}};
// Blank, punctuation, brackets and "№"; digits and letters are not in it.
inline constexpr ByteSet kBlankedChars{{32, 47}, {58, 64}, {91, 96}, {123, 126}, {185, 185}};
// The operators and quote marks of a search text, which get a blank on each side.
inline constexpr ByteSet kQueryTokens{{34, 34}, {38, 41}, {43, 44}, {91, 91}, {93, 93}, {123, 126}};
// What separates the words of a search term: blank, "&", "(", ")", "+", ",", "[", "]", "|", "~".
inline constexpr ByteSet kQueryWordDelims{{32, 32}, {38, 38}, {40, 41}, {43, 44},
                                          {91, 91}, {93, 93}, {124, 124}, {126, 126}};

std::string DeleteCharsInSet(std::string_view text, const ByteSet& set);
std::string BlankCharsInSet(std::string_view text, const ByteSet& set);
// Without the blanks and control characters (bytes up to 32) at both ends.
std::string_view Trim(std::string_view text);
// A-Z and А-Я to their small letters. The other capitals of code page 1251 lie in the bytes
// that both packings delete, so they are left as they are.
constexpr char LowerChar(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 223) ? static_cast<char>(b + 32) : c;
}
// Every occurrence of `from`, left to right, each search going on after the last replacement.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace talvex::fulltext
