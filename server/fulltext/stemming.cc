#include "server/fulltext/stemming.h"

#include <algorithm>
#include <array>
#include <vector>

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

// The table in code page 1251, made once.
const std::vector<std::string>& Endings1251() {
  static const std::vector<std::string> endings = [] {
    std::vector<std::string> converted;
    for (std::string_view ending : kWordEndings) converted.push_back(text::Utf8ToCp1251(ending));
    return converted;
  }();
  return endings;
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
  const std::vector<std::string>& endings = Endings1251();
  return std::binary_search(endings.begin(), endings.end(), tail);
}

std::string FoldLatinLookalikes(std::string_view word) {
  const auto cyrillic = std::count_if(word.begin(), word.end(), IsCyrillic);
  std::string result(word);
  if (static_cast<std::size_t>(cyrillic) > word.size() / 4) {
    std::transform(result.begin(), result.end(), result.begin(), CyrillicLookalike);
  }
  return result;
}

void StripWordEnding(std::string& word) {
  for (std::size_t length : {3, 2, 1}) {
    if (word.size() < length) {
      if (IsWordEnding(word)) return;
      continue;
    }
    if (IsWordEnding(std::string_view(word).substr(word.size() - length))) {
      word.resize(word.size() - length);
      return;
    }
  }
}

std::string WordStem(std::string_view word) {
  const std::string folded = FoldLatinLookalikes(word);
  std::string stem = folded;
  StripWordEnding(stem);
  if (stem.size() < 2) return folded;
  if (stem.size() > kMaxStemLength) stem.resize(kMaxStemLength);
  return stem;
}

bool IsLatinWord(std::string_view word) {
  if (word.front() >= '0' && word.front() <= '9') return false;
  return std::none_of(word.begin(), word.end(), IsCyrillic);
}

}  // namespace talvex::fulltext
