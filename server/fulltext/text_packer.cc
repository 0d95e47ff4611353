#include "server/fulltext/text_packer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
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
std::string CollapseBlanks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != ' ' || result.empty() || result.back() != ' ') result += c;
  }
  return result;
}

// Steps 2 to 4 of a stored text: controls and 126-191 deleted, tabs and line breaks blanked,
// blank runs collapsed with blanks filling the length they freed at the end.
std::string ViewText(std::string_view text) {
  std::string view = DeleteCharsInSet(text, kViewDeletedChars);
  for (char& c : view) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  const std::size_t length = view.size();
  view = CollapseBlanks(view);
  view.resize(length, ' ');
  return view;
}

// The runs of characters outside `delims`, as (position, length).
std::vector<std::pair<std::size_t, std::size_t>> Words(std::string_view text, const ByteSet& delims) {
  std::vector<std::pair<std::size_t, std::size_t>> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (delims.Has(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !delims.Has(text[i])) ++i;
    words.emplace_back(start, i - start);
  }
  return words;
}

constexpr ByteSet kBlank{{32, 32}};

std::vector<std::string> SortedDistinct(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// The code of a stem: its WordCode, or "00000" when the glossary gave none.
std::string CodeOf(const GlossaryIds& ids, const std::string& stem) {
  const auto found = ids.find(stem);
  return found == ids.end() ? std::string(kUnknownWordCode) : EncodeWordCode(found->second);
}

}  // namespace

TextPacker::TextPacker(Glossary& glossary, ProtocolLine protocol)
    : glossary_(glossary), protocol_(std::move(protocol)) {}

PackedText TextPacker::GetPackedText(std::string_view text) {
  PackedText result;
  try {
    const std::string view = ViewText(text::Utf8ToCp1251(text));
    result.view = text::Cp1251ToUtf8(view);
    const std::string cleaned = LowerCase(Trim(BlankCharsInSet(view, kBlankedChars)));
    std::string packed = SplitSentence(cleaned);
    if (!packed.empty() && packed.front() == ' ') packed.erase(0, 1);
    result.packed = text::Cp1251ToUtf8(packed);
  } catch (const std::exception& e) {
    result.packed.clear();
    protocol_(std::string("GetPackedText() : ") + e.what());
  }
  return result;
}

std::string TextPacker::PackText(std::string_view text) { return GetPackedText(text).packed; }

std::string TextPacker::SplitSentence(std::string_view text) {
  try {
    const auto words = Words(text, kBlank);
    std::vector<std::string> stems;
    stems.reserve(words.size());
    for (const auto& [pos, length] : words) {
      stems.push_back(text::Cp1251ToUtf8(WordStem(text.substr(pos, length))));
    }
    const GlossaryIds ids = StemIds(SortedDistinct(stems), true);
    std::string packed;
    packed.reserve(stems.size() * 6);
    for (const std::string& stem : stems) packed.append(" ").append(CodeOf(ids, stem));
    return packed;
  } catch (const std::exception& e) {
    protocol_(std::string("SplitSentence() : ") + e.what());
    return {};
  }
}

GlossaryIds TextPacker::StemIds(const std::vector<std::string>& stems, bool insert) {
  if (stems.empty()) return {};
  GlossaryIds ids;
  try {
    ids = glossary_.LookUp(stems);
  } catch (const std::exception& e) {
    protocol_(std::string("Ошибка при получении кода слова в glossary : ") + e.what());
    return {};
  }
  if (!insert || ids.size() == stems.size()) return ids;
  std::vector<std::string> missing;
  for (const std::string& stem : stems) {
    if (!ids.contains(stem)) missing.push_back(stem);
  }
  try {
    ids.merge(glossary_.Insert(missing));
  } catch (const std::exception& e) {
    protocol_(std::string("Ошибка при добавлении слова в glossary : ") + e.what());
  }
  return ids;
}

std::string TextPacker::PackSearchQuery(std::string_view text) {
  std::string query = DeleteCharsInSet(LowerCase(text::Utf8ToCp1251(text)), kDeletedChars);
  query = BlankCharsInSet(query, kBlankedChars.Without(kQueryTokens));
  for (char token : kQueryTokenList) {
    query = ReplaceAll(query, std::string(1, token), std::string(" ") + token + " ");
  }
  query = CollapseBlanks(query);
  std::replace_if(query.begin(), query.end(), [](char c) { return c == '\'' || c == '{' || c == '}'; },
                  '"');
  if (std::count(query.begin(), query.end(), '"') % 2 != 0) return {};

  // A word opening with a quote mark is a segment of its own and closes the one before it.
  std::vector<std::string> segments;
  std::string current;
  auto close = [&] {
    const std::string_view trimmed = Trim(current);
    if (!trimmed.empty()) segments.emplace_back(trimmed);
    current.clear();
  };
  for (const auto& [pos, length] : Words(query, kBlank)) {
    const std::string_view word = std::string_view(query).substr(pos, length);
    if (word.front() == '"') {
      close();
      segments.emplace_back(word);
    } else {
      current.append(" ").append(word);
    }
  }
  close();

  std::string packed;
  for (const std::string& segment : segments) packed.append(" ").append(PackQueryTerm(segment));
  packed = std::string(Trim(packed));
  if (Trim(BlankCharsInSet(packed, kQueryTokens)).empty()) return {};
  return text::Cp1251ToUtf8(packed);
}

std::string TextPacker::PackQueryTerm(std::string_view segment) {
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
    for (const auto& [pos, length] : Words(term, kQueryWordDelims)) {
      const std::string_view word = std::string_view(term).substr(pos, length);
      const bool latin = IsLatinWord(word);
      const std::string full = latin ? std::string(word) : FoldLatinLookalikes(word);
      Word w{pos, length, latin, text::Cp1251ToUtf8(WordStem(full)), text::Cp1251ToUtf8(full)};
      lookups.push_back(w.stem);
      if (latin) lookups.push_back(w.full);
      words.push_back(std::move(w));
    }
    const GlossaryIds ids = StemIds(SortedDistinct(std::move(lookups)), false);

    // From the last word back, so that the positions of the words before stay where they were.
    for (auto w = words.rbegin(); w != words.rend(); ++w) {
      const std::string code1 = CodeOf(ids, w->stem);
      const std::string code2 = w->latin ? CodeOf(ids, w->full) : std::string(kUnknownWordCode);
      std::string replacement;
      if (code1 != kUnknownWordCode && code2 != kUnknownWordCode && code1 != code2) {
        replacement = code1 + "=" + code2;
      } else {
        replacement = code1 != kUnknownWordCode ? code1 : code2;
      }
      term.replace(w->pos, w->length, replacement);
    }
    return term;
  } catch (const std::out_of_range&) {
    return {};
  }
}

}  // namespace talvex::fulltext
