/*
 * Turns a non-negative glossary id into its five-or-more-character WordCode, writing base-126
 * digits from least significant upward and padding the right with '0'.
 */
#include "server/fulltext/word_code.h"

#include <stdexcept>

namespace talvex::fulltext {
namespace {

constexpr int kBase = 126;
constexpr std::size_t kMinLength = 5;

char Digit(int value) {
  if (value < 10) return static_cast<char>('0' + value);
  if (value < 36) return static_cast<char>('A' + value - 10);
  if (value < 62) return static_cast<char>('a' + value - 36);
  // Values 62 to 125 land on bytes 192 to 255.
  return static_cast<char>(192 + value - 62);
}

}  // namespace

std::string EncodeWordCode(int64_t id) {
  if (id < 0) throw std::out_of_range("Range check error");
  std::string code;
  // The do-while emits at least one digit, so id 0 becomes "0" and then "00000"; id 127 gives
  // "11", padded to "11000".
  do {
    code += Digit(static_cast<int>(id % kBase));
    id /= kBase;
  } while (id != 0);
  if (code.size() < kMinLength) code.append(kMinLength - code.size(), '0');
  return code;
}

}  // namespace talvex::fulltext
