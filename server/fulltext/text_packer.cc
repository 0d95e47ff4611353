#include "server/fulltext/text_packer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/text/cp1251.h"
#include "server/fulltext/char_sets.h"
#include "server/fulltext/stemming.h"
#include "server/fulltext/word_code.h"

namespace talvex::fulltext {
namespace {

// Line breaks and the carriage return survive the deletion of a stored text: they become
// blanks of the view text.
constexpr ByteSet kViewDeletedChars = kDeletedChars.Without({{10, 10}, {13, 13}});

// The operator words of a search text and what replaces each, in the order they are applied.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kSearchOperatorPairs = {{
    {"and not", "~"}, {"and", "&"},      {"or", "|"},        {"not", "~"},       {"&", "&"},
    {"|", "|"},       {"~", "~"},        {"+", "&"},         {",", "&"},         {"или не", "~"},
    {"и не", "~"},    {"и без", "~"},    {"но не", "~"},     {"но без", "~"},    {"вместе со", "&"},
    {"вместе с", "&"}, {"и", "&"},       {"в", "&"},         {"или", "|"},       {"не", "~"},
    {"нет", "~"},     {"без", "~"},      {"with", "&"},      {"without", "~"},
}};

// The pairs as the replacements match them in code page 1251: blank + word + blank.
const std::vector<std::pair<std::string, std::string>>& OperatorReplacements() {
  static const std::vector<std::pair<std::string, std::string>> pairs = [] {
    std::vector<std::pair<std::string, std::string>> converted;
    for (const auto& [word, op] : kSearchOperatorPairs) {
      converted.emplace_back(" " + text::Utf8ToCp1251(word) + " ", " " + std::string(op) + " ");
    }
    return converted;
  }();
  return pairs;
}

// Collapses each run of blanks into one blank.
void CollapseBlanks(std::string& text) {
  text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
             text.end());
}

// Steps 2 to 4 of a stored text, in place (a long text is not copied): controls and 126-191
// deleted, tabs and line breaks blanked, blank runs collapsed with blanks filling the length
// they freed at the end.
void MakeViewText(std::string& text) {
  std::erase_if(text, [](char c) { return kViewDeletedChars.Has(c); });
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  const std::size_t length = text.size();
  CollapseBlanks(text);
  text.resize(length, ' ');
}

// Calls `word(position, length)` for each run of characters outside `delims`, in order.
template <class Word>
void ForEachWord(std::string_view text, const ByteSet& delims, Word&& word) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (delims.Has(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !delims.Has(text[i])) ++i;
    word(start, i - start);
  }
}

constexpr ByteSet kBlank{{32, 32}};

std::vector<std::string> SortedDistinct(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// The code of an id: its WordCode, or "00000" when the glossary gave none.
std::string CodeOf(int64_t id) {
  return id == 0 ? std::string(kUnknownWordCode) : EncodeWordCode(id);
}

// The id of `stem`, which `stems` (ascending) holds, in `ids` (by the position in `stems`).
int64_t IdOf(const std::vector<std::string>& stems, const GlossaryIds& ids,
             const std::string& stem) {
  return ids[std::lower_bound(stems.begin(), stems.end(), stem) - stems.begin()];
}

}  // namespace

TextPacker::TextPacker(Glossary& glossary, ProtocolLine protocol)
    : glossary_(glossary), protocol_(std::move(protocol)) {}

PackedText TextPacker::GetPackedText(std::string_view text) { return Pack(text, true); }

std::string TextPacker::PackText(std::string_view text) { return Pack(text, false).packed; }

PackedText TextPacker::Pack(std::string_view text, bool with_view) {
  PackedText result;
  try {
    if (text.size() > kMaxStoredTextBytes) {
      throw std::length_error("the text holds " + std::to_string(text.size()) + " bytes, more than " +
                              std::to_string(kMaxStoredTextBytes));
    }
    std::string view = text::Utf8ToCp1251(text);
    MakeViewText(view);
    if (with_view) result.view = text::Cp1251ToUtf8(view);
    // Blanked and lower-cased in one pass over the view's copy.
    for (char& c : view) c = kBlankedChars.Has(c) ? ' ' : LowerChar(c);
    result.packed = SplitSentence(Trim(view));
  } catch (const std::exception& e) {
    result.packed.clear();
    protocol_(std::string("GetPackedText() : ") + e.what());
  }
  return result;
}

std::string TextPacker::SplitSentence(std::string_view text) {
  try {
    // Each distinct stem is converted, looked up and encoded once, however often it recurs.
    std::unordered_map<std::string, uint32_t> numbers;  // code page 1251 stem -> number
    std::vector<std::string> stems;                     // UTF-8, by number
    std::vector<uint32_t> word_stems;                   // each word's stem number
    word_stems.reserve(text.size() / 8);
    for (std::size_t end = 0, start; (start = text.find_first_not_of(' ', end)) != text.npos;) {
      end = std::min(text.find(' ', start), text.size());
      const auto [it, added] = numbers.try_emplace(WordStem(text.substr(start, end - start)),
                                                   static_cast<uint32_t>(stems.size()));
      if (added && stems.size() == kMaxStoredTextStems) {
        throw std::length_error("the text holds more than " + std::to_string(kMaxStoredTextStems) +
                                " different words");
      }
      if (added) stems.push_back(text::Cp1251ToUtf8(it->first));
      word_stems.push_back(it->second);
    }
    // The glossary takes them in ascending order: `order` lists their numbers so.
    std::vector<uint32_t> order(stems.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return stems[a] < stems[b]; });
    std::vector<std::string> ascending;
    ascending.reserve(stems.size());
    for (uint32_t number : order) ascending.push_back(std::move(stems[number]));
    const GlossaryIds ids = StemIds(ascending, true);
    std::vector<std::string> codes(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      codes[order[k]] = text::Cp1251ToUtf8(CodeOf(ids[k]));
    }
    std::string packed;
    packed.reserve(word_stems.size() * 8);
    for (uint32_t number : word_stems) {
      if (!packed.empty()) packed += ' ';
      packed += codes[number];
    }
    return packed;
  } catch (const std::exception& e) {
    protocol_(std::string("SplitSentence() : ") + e.what());
    return {};
  }
}

GlossaryIds TextPacker::StemIds(const std::vector<std::string>& stems, bool insert) {
  GlossaryIds ids(stems.size(), 0);
  if (stems.empty()) return ids;
  try {
    ids = glossary_.LookUp(stems);
    if (ids.size() != stems.size()) throw std::length_error("glossary: an id for each stem");
  } catch (const std::exception& e) {
    protocol_(std::string("Ошибка при получении кода слова в glossary : ") + e.what());
    return GlossaryIds(stems.size(), 0);
  }
  if (!insert) return ids;
  std::vector<std::size_t> positions;
  std::vector<std::string> missing;
  for (std::size_t k = 0; k < stems.size(); ++k) {
    if (ids[k] != 0) continue;
    positions.push_back(k);
    missing.push_back(stems[k]);
  }
  if (missing.empty()) return ids;
  try {
    const GlossaryIds added = glossary_.Insert(missing);
    if (added.size() != missing.size()) throw std::length_error("glossary: an id for each stem");
    for (std::size_t k = 0; k < positions.size(); ++k) ids[positions[k]] = added[k];
  } catch (const std::exception& e) {
    protocol_(std::string("Ошибка при добавлении слова в glossary : ") + e.what());
  }
  return ids;
}

void CheckSearchTextSize(std::string_view text) {
  if (text.size() > kMaxSearchTextBytes) {
    RefuseTextTooLarge("the search text holds " + std::to_string(text.size()) + " bytes, more than " +
                   std::to_string(kMaxSearchTextBytes));
  }
}

std::string TextPacker::PackSearchQuery(std::string_view text) {
  CheckSearchTextSize(text);
  // Steps 1 to 6 in one pass (each step changes only what the ones before left): lower-cased,
  // the deleted characters gone, the other blanked ones blanks, a blank on each side of every
  // query token, blank runs collapsed, apostrophes and braces double quotes.
  const std::string source = text::Utf8ToCp1251(text);
  std::string query;
  query.reserve(source.size());
  auto blank = [&] {
    if (query.empty() || query.back() != ' ') query += ' ';
  };
  for (const char raw : source) {
    const char c = LowerChar(raw);
    if (kDeletedChars.Has(c)) continue;
    if (kQueryTokens.Has(c)) {
      blank();
      query += c == '\'' || c == '{' || c == '}' ? '"' : c;
      query += ' ';
    } else if (kBlankedChars.Has(c)) {
      blank();
    } else {
      query += c;
    }
  }
  if (std::count(query.begin(), query.end(), '"') % 2 != 0) return {};

  // A word opening with a quote mark is a segment of its own and closes the one before it;
  // each segment is packed as it closes.
  std::string packed;
  std::size_t words = 0;
  auto add = [&](std::string_view segment) {
    segment = Trim(segment);
    if (!segment.empty()) packed.append(" ").append(PackQueryTerm(segment, words));
  };
  std::size_t segment_start = 0;
  ForEachWord(query, kBlank, [&](std::size_t pos, std::size_t length) {
    if (query[pos] != '"') return;
    add(std::string_view(query).substr(segment_start, pos - segment_start));
    add(std::string_view(query).substr(pos, length));
    segment_start = pos + length;
  });
  add(std::string_view(query).substr(segment_start));

  const std::string_view trimmed = Trim(packed);
  if (Trim(BlankCharsInSet(trimmed, kQueryTokens)).empty()) return {};
  return text::Cp1251ToUtf8(trimmed);
}

std::string TextPacker::PackQueryTerm(std::string_view segment, std::size_t& words_so_far) {
  if (segment.empty()) return {};
  try {
    const bool quoted = segment.front() == '"';
    std::string term(Trim(BlankCharsInSet(
        segment, quoted ? kBlankedChars : kBlankedChars.Without(kQueryWordDelims))));
    if (!quoted) {
      term = " " + term + " ";
      for (const auto& [word, op] : OperatorReplacements()) term = ReplaceAll(term, word, op);
      term = std::string(Trim(term));
    }

    struct Word {
      std::size_t pos, length;
      bool latin;
      std::string stem, full;  // UTF-8, for the glossary
    };
    std::vector<Word> words;
    std::vector<std::string> lookups;
    ForEachWord(term, kQueryWordDelims, [&](std::size_t pos, std::size_t length) {
      // Each word becomes at least one code of the query.
      if (++words_so_far > kMaxQueryCodes) {
        RefuseTextTooLarge("more than " + std::to_string(kMaxQueryCodes) + " words");
      }
      const std::string_view word = std::string_view(term).substr(pos, length);
      const bool latin = IsLatinWord(word);
      const std::string full = latin ? std::string(word) : FoldLatinLookalikes(word);
      Word w{pos, length, latin, text::Cp1251ToUtf8(WordStem(full)), text::Cp1251ToUtf8(full)};
      lookups.push_back(w.stem);
      if (latin) lookups.push_back(w.full);
      words.push_back(std::move(w));
    });
    const std::vector<std::string> ascending = SortedDistinct(std::move(lookups));
    const GlossaryIds ids = StemIds(ascending, false);

    // Each word replaced in one pass from the front, so a long term costs no more than its
    // length (the folded full form is as long as the word it replaces).
    std::string packed;
    packed.reserve(term.size() + words.size() * 6);
    std::size_t done = 0;
    for (const Word& w : words) {
      const std::string code1 = CodeOf(IdOf(ascending, ids, w.stem));
      const std::string code2 =
          w.latin ? CodeOf(IdOf(ascending, ids, w.full)) : std::string(kUnknownWordCode);
      packed.append(term, done, w.pos - done);
      if (code1 != kUnknownWordCode && code2 != kUnknownWordCode && code1 != code2) {
        packed.append(code1).append("=").append(code2);
      } else {
        packed.append(code1 != kUnknownWordCode ? code1 : code2);
      }
      done = w.pos + w.length;
    }
    return packed.append(term, done);
  } catch (const std::out_of_range&) {
    return {};
  }
}

}  // namespace talvex::fulltext
