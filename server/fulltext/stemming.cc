#include "server/fulltext/stemming.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/cp1251.h"

namespace talvex::fulltext {
namespace {

constexpr unsigned char kFirstCyrillic = 192;

// The endings in their code page 1251 byte order, which for the letters a-z and а-я is the
// order of their UTF-8 texts.
constexpr std::array<std::string_view, 58> kWordEndings = {
    "e",   "es",  "i",   "ies", "s",   "y",   "а",   "ам",  "ами", "ах",  "ая",  "е",
    "его", "ее",  "еем", "ей",  "ем",  "ему", "ею",  "еям", "еях", "и",   "ие",  "ией",
    "ием", "ии",  "ий",  "им",  "ими", "их",  "ию",  "ия",  "иях", "й",   "о",   "ого",
    "ое",  "ой",  "ом",  "ому", "ою",  "у",   "ую",  "ы",   "ые",  "ый",  "ым",  "ыми",
    "ых",  "ь",   "ью",  "ья",  "ю",   "юю",  "я",   "ям",  "ями", "ях",
};
static_assert(std::is_sorted(kWordEndings.begin(), kWordEndings.end()));
static_assert(std::adjacent_find(kWordEndings.begin(), kWordEndings.end()) == kWordEndings.end());

// An ending of up to three bytes as one number, its bytes from the highest down: the table's
// order is kept (a shorter ending, padded with 0, sorts before the longer ones it begins).
constexpr uint32_t Key(std::string_view bytes) {
  uint32_t key = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    key = key << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
  }
  return key;
}

// The table in code page 1251, as numbers, made once.
const std::array<uint32_t, kWordEndings.size()>& EndingKeys() {
  static const std::array<uint32_t, kWordEndings.size()> keys = [] {
    std::array<uint32_t, kWordEndings.size()> converted{};
    for (std::size_t i = 0; i < kWordEndings.size(); ++i) {
      converted[i] = Key(text::Utf8ToCp1251(kWordEndings[i]));
    }
    return converted;
  }();
  return keys;
}

bool IsCyrillic(char c) { return static_cast<unsigned char>(c) >= kFirstCyrillic; }

char CyrillicLookalike(char c) {
  switch (c) {
    case 'a': return static_cast<char>(224);  // а
    case 'b': return static_cast<char>(226);  // в
    case 'c': return static_cast<char>(241);  // с
    case 'e': return static_cast<char>(229);  // е
    case 'h': return static_cast<char>(237);  // н
    case 'k': return static_cast<char>(234);  // к
    case 'm': return static_cast<char>(236);  // м
    case 'o': return static_cast<char>(238);  // о
    case 'p': return static_cast<char>(240);  // р
    case 't': return static_cast<char>(242);  // т
    case 'x': return static_cast<char>(245);  // х
    default: return c;
  }
}

}  // namespace

bool IsWordEnding(std::string_view tail) {
  if (tail.empty() || tail.size() > 3 || tail.find('\0') != std::string_view::npos) return false;
  const auto& keys = EndingKeys();
  return std::binary_search(keys.begin(), keys.end(), Key(tail));
}

std::string FoldLatinLookalikes(std::string_view word) {
  const auto cyrillic = std::count_if(word.begin(), word.end(), IsCyrillic);
  std::string result(word);
  if (static_cast<std::size_t>(cyrillic) > word.size() / 4) {
    std::transform(result.begin(), result.end(), result.begin(), CyrillicLookalike);
  }
  return result;
}

namespace {

// The length StripWordEnding leaves.
std::size_t StrippedLength(std::string_view word) {
  for (std::size_t length : {3, 2, 1}) {
    if (word.size() < length) {
      if (IsWordEnding(word)) return word.size();
      continue;
    }
    if (IsWordEnding(word.substr(word.size() - length))) return word.size() - length;
  }
  return word.size();
}

}  // namespace

void StripWordEnding(std::string& word) { word.resize(StrippedLength(word)); }

std::string WordStem(std::string_view word) {
  std::string stem = FoldLatinLookalikes(word);
  const std::size_t length = StrippedLength(stem);
  if (length >= 2) stem.resize(std::min(length, kMaxStemLength));
  return stem;
}

bool IsLatinWord(std::string_view word) {
  if (word.front() >= '0' && word.front() <= '9') return false;
  return std::none_of(word.begin(), word.end(), IsCyrillic);
}

}  // namespace talvex::fulltext
