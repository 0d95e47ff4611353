#pragma once
// Snippets of a search hit: for each term of a packed query, up to five places where it occurs
// in a packed text, each shown as about three words on either side of the hit in the view text
// (word k of the packed text stands for word k of the view text), the hit framed by the marker
// byte 131 of code page 1251 (U+0453 in UTF-8), with "..." before and after; each snippet
// follows a line break (CR LF). Texts come and go in UTF-8; the steps work on code page 1251.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvex::fulltext {

inline constexpr char kHitMarker = static_cast<char>(131);

// The snippets of every term of `query` (the packed query cut at "&", "|", "~", "(", ")", "[",
// "]", "+" and ","), in the order of the terms. Each term reads the whole texts again, so a
// query of more terms than a search's query may hold codes (kMaxQueryCodes) is refused with
// ContainsRefused before any is read.
std::string BuildContextSnippets(std::string_view query, std::string_view packed, std::string_view view);

// The snippets of one term of `words` codes, on code page 1251 texts; the markers it inserts
// stay in its copy of the view text for its next hits.
std::string FindTermContext(std::string_view term, std::string_view packed, std::size_t words,
                            std::string_view view);

}  // namespace talvex::fulltext
