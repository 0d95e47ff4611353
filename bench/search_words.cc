#include "bench/search_words.h"

#include <algorithm>

#include "platform/text/cp1251.h"
#include "server/fulltext/word_code.h"

namespace talvex::bench {

std::string Root(int n) {
  static const char* consonants[] = {"б", "в", "г", "д", "з", "л", "м", "н", "п", "р",
                                     "с", "т", "ф", "х", "ц", "ч", "ш", "щ", "ж"};
  static const char* vowels[] = {"а", "о", "у", "и", "э"};
  std::string root;
  do {
    const int syllable = n % 95;
    root += consonants[syllable / 5];
    root += vowels[syllable % 5];
    n /= 95;
  } while (n != 0);
  return root + "к";  // no ending is "к"
}

const std::vector<std::string>& RankCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> all;
    for (int n = 0; n < kStems; ++n) all.push_back(text::Cp1251ToUtf8(fulltext::EncodeWordCode(n + 1)));
    return all;
  }();
  return codes;
}

uint32_t NextRandom(uint32_t& x) { return (x = x * 1664525 + 1013904223) >> 8; }

SkewedRanks::SkewedRanks() {
  double sum = 0;
  for (int r = 0; r < kStems; ++r) cumulative_.push_back(sum += 1.0 / (r + 1));
}

int SkewedRanks::Draw(uint32_t& x) const {
  const double u = (NextRandom(x) % 1000000) / 1000000.0 * cumulative_.back();
  return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
}

}  // namespace talvex::bench
