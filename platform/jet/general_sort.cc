#include "platform/jet/general_sort.h"

#include <cstdint>
#include <map>
#include <vector>


namespace talvex::jet {
namespace {

constexpr char kEndInline = 0x01, kEnd = 0x00, kNoAccent = 0x02;

struct Weight {
  std::string inline_bytes;
  char accent = 0;  // 0: none
  std::string ignored = {};  // punctuation the order skips: its code after the position
};

const std::map<char32_t, Weight>& WeightMap() {
  static const std::map<char32_t, Weight> weights = [] {
    std::map<char32_t, Weight> w;
    auto one = [](int code) { return std::string(1, static_cast<char>(code)); };
    w[U' '] = {one(0x07)};
    for (int d = 0; d < 10; ++d) w[U'0' + d] = {one(0x36 + 2 * d)};
    const std::pair<char, int> latin[] = {
        {'a', 0x4A}, {'b', 0x4C}, {'c', 0x4D}, {'d', 0x4F}, {'e', 0x51}, {'f', 0x53}, {'g', 0x55},
        {'h', 0x57}, {'i', 0x59}, {'j', 0x5B}, {'k', 0x5C}, {'l', 0x5E}, {'m', 0x60}, {'n', 0x62},
        {'o', 0x64}, {'p', 0x66}, {'r', 0x69}, {'s', 0x6B}, {'t', 0x6D}, {'u', 0x6F}, {'z', 0x78}};
    for (auto [letter, code] : latin) {
      w[static_cast<char32_t>(letter)] = {one(code)};
      w[static_cast<char32_t>(letter - 'a' + 'A')] = {one(code)};
    }
    w[U'é'] = w[U'É'] = {one(0x51), 0x0E};
    // Cyrillic letters weigh two bytes, 0x79 and the letter's code.
    const std::pair<char32_t, int> cyrillic[] = {
        {U'а', 0x2F}, {U'б', 0x30}, {U'в', 0x31}, {U'е', 0x36}, {U'и', 0x3B}, {U'к', 0x40},
        {U'л', 0x41}, {U'м', 0x43}, {U'о', 0x46}, {U'п', 0x47}, {U'р', 0x48}, {U'с', 0x49},
        {U'т', 0x4A}, {U'у', 0x4D}, {U'х', 0x51}, {U'щ', 0x56}, {U'ъ', 0x57}, {U'ы', 0x58},
        {U'ь', 0x59}, {U'э', 0x5A}, {U'ю', 0x5B}, {U'я', 0x5C}};
    for (auto [letter, code] : cyrillic) {
      const std::string bytes = std::string(1, 0x79) + one(code);
      w[letter] = {bytes};
      w[letter - 0x20] = {bytes};  // the capital letter
    }
    w[U'ё'] = w[U'Ё'] = {std::string(1, 0x79) + one(0x36), 0x13};
    w[U'_'] = {std::string("\x2B\x03", 2)};
    w[U'-'] = {"", 0, std::string("\x06\x82", 2)};
    w[U'\''] = {"", 0, std::string("\x06\x80", 2)};
    return w;
  }();
  return weights;
}

// The weights by UTF-16 unit, for a look-up per character without a search.
const std::vector<const Weight*>& Weights() {
  static const std::vector<const Weight*> table = [] {
    std::vector<const Weight*> t(0x10000, nullptr);
    for (const auto& [unit, weight] : WeightMap()) t[unit] = &weight;
    return t;
  }();
  return table;
}

}  // namespace

bool AppendGeneralSortKey(std::string& key, std::string_view ucs2) {
  std::string inline_part, accents, ignored;
  std::size_t pending_plain = 0;  // characters since the last accent
  const std::size_t length = ucs2.size() / 2;
  for (std::size_t position = 0; position < length; ++position) {
    const auto unit = static_cast<std::uint8_t>(ucs2[2 * position]) | static_cast<std::uint8_t>(ucs2[2 * position + 1]) << 8;
    const Weight* found = Weights()[unit];
    if (!found) return false;
    const Weight& weight = *found;
    if (!weight.ignored.empty()) {
      // The position, counted in the whole text, as 7 + 4 * position with the high bit set.
      const std::size_t mark = 7 + 4 * position;
      if (mark > 0x7FFF) return false;
      ignored.push_back(static_cast<char>(0x80 | mark >> 8));
      ignored.push_back(static_cast<char>(mark & 0xFF));
      ignored += weight.ignored;
      continue;
    }
    inline_part += weight.inline_bytes;
    if (weight.accent) {
      accents.append(pending_plain, kNoAccent);
      accents.push_back(weight.accent);
      pending_plain = 0;
    } else {
      ++pending_plain;
    }
  }
  key += inline_part;
  key.push_back(kEndInline);
  if (!ignored.empty()) {
    key += accents;
    key.append(3, kEndInline);
    key += ignored;
  } else {
    key += accents;
  }
  key.push_back(kEnd);
  return true;
}

}  // namespace talvex::jet
