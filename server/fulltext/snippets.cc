/*
 * Builds the context snippets of a search hit. The query is cut into terms, and each term is
 * searched for in the packed text. Each hit's word number is then carried over to the cleaned view
 * text, where the words around it are cut out with the hit's words between markers. The two texts
 * are matched only by counting word starts, so a hit lands on the right view words only when both
 * texts have the same words before it. The texts arrive in UTF-8 and are worked on in code page
 * 1251.
 */
#include "server/fulltext/snippets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/cp1251.h"
#include "server/fulltext/char_sets.h"
#include "server/fulltext/contains_query.h"

namespace talvex::fulltext {
namespace {

// At most five hits per term are shown; any later ones are skipped.
constexpr int kMaxHitsPerTerm = 5;
// Line breaks are kept out of the deleted set so that CleanView turns them into blanks instead of
// joining the words on either side.
constexpr ByteSet kViewDeletedChars = kDeletedChars.Without({{10, 10}, {13, 13}});
// What cuts a query into terms: the word delimiters but the blank.
constexpr ByteSet kTermDelims = kQueryWordDelims.Without({{32, 32}});

// The positions (from 1) at which the words of `text` begin: runs outside kBlankedChars.
std::vector<std::size_t> WordStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A word starts at a byte outside the set that is either first or follows a byte inside it:
    // "ab, cd" gives 1 and 5.
    if (!kBlankedChars.Has(text[i]) && (i == 0 || kBlankedChars.Has(text[i - 1]))) starts.push_back(i + 1);
  }
  return starts;
}

// The view text cleaned as the packing cleans it, blank runs collapsed.
std::string CleanView(std::string_view view) {
  std::string text = DeleteCharsInSet(view, kViewDeletedChars);
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  // Adjacent blanks collapse into one, so "a  \r\nb" becomes "a b".
  text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
             text.end());
  return text;
}

}  // namespace

std::string FindTermContext(std::string_view term, std::string_view packed, std::size_t words,
                            std::string_view view_text) {
  std::string view = CleanView(view_text);
  const std::vector<std::size_t> packed_starts = WordStarts(packed);
  std::string result;
  std::size_t from = 0;
  for (int k = 0; k < kMaxHitsPerTerm; ++k) {
    // Each search resumes one byte past the previous hit, so overlapping hits are found too.
    const std::size_t found = packed.find(term, from);
    if (found == std::string_view::npos || term.empty()) break;
    from = found + 1;
    // The hit starts at word b: the words that begin within its first character.
    const std::size_t b = static_cast<std::size_t>(
        std::upper_bound(packed_starts.begin(), packed_starts.end(), found + 1) - packed_starts.begin());
    // Word starts are read again from the view as the markers of earlier hits have changed it.
    const std::vector<std::size_t> starts = WordStarts(view);
    // A hit before the first word, or past the view's last word, ends the search for this term.
    if (b == 0 || b > starts.size()) break;
    const std::size_t length = view.size();
    const std::size_t p1 = starts[b - 1];
    const std::size_t p2 = b + words <= starts.size() ? starts[b + words - 1] : length + 1;
    // The excerpt runs from three words before the hit (or from the head when fewer precede it) to
    // just into the fourth word after it (or to the end when fewer follow).
    const std::size_t s = b <= 3 ? 0 : starts[b - 4];
    const std::size_t following = static_cast<std::size_t>(std::count_if(
        starts.begin() + static_cast<std::ptrdiff_t>(b - 1), starts.end(),
        [&](std::size_t start) { return start + 1 <= length; }));
    const std::size_t e = following > 4 ? starts[b + 3] + 1 : length;
    // The closing marker is inserted first, so p1 still points at the hit's start when the opening
    // marker goes in before it.
    view.insert(std::min(p2 - 1, view.size()), 1, kHitMarker);
    view.insert(p1 - 1, 1, kHitMarker);
    const std::size_t first = s >= 2 ? s - 1 : 1;
    result += "\r\n...";
    // substr clips a length that runs past the view's end, and e - s + 2 leaves room for the two
    // markers.
    result += view.substr(first - 1, e - s + 2);
    result += "...";
  }
  return result;
}

std::string BuildContextSnippets(std::string_view query, std::string_view packed, std::string_view view) {
  const std::string q = text::Utf8ToCp1251(query);
  // Calls `term(text)` for each term of the query.
  auto for_each_term = [&q](const auto& term) {
    std::size_t begin = 0;
    // The loop runs to q.size() so that the last term, which no delimiter ends, is still passed
    // on.
    for (std::size_t i = 0; i <= q.size(); ++i) {
      if (i < q.size() && !kTermDelims.Has(q[i])) continue;
      const std::string_view text = Trim(std::string_view(q).substr(begin, i - begin));
      begin = i + 1;
      if (!text.empty()) term(text);
    }
  };
  std::size_t terms = 0;
  // Terms are counted before any search, so a query with too many terms is refused before any work
  // is done.
  for_each_term([&terms](std::string_view) { ++terms; });
  if (terms > kMaxQueryCodes) {
    RefuseTextTooLarge("more than " + std::to_string(kMaxQueryCodes) + " words");
  }
  const std::string p = text::Utf8ToCp1251(packed);
  const std::string v = text::Utf8ToCp1251(view);
  std::string result;
  for_each_term([&](std::string_view term) {
    // A term of n blank-separated words marks n view words; for example, "ab cd" marks two.
    const std::size_t words = static_cast<std::size_t>(
        std::count(term.begin(), term.end(), ' ') + 1);  // the term's blanks are single
    result += FindTermContext(term, p, words, v);
  });
  return text::Cp1251ToUtf8(result);
}

}  // namespace talvex::fulltext
