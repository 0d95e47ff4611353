#pragma once
// Words to stems, on code page 1251 bytes of lower-case words: the Latin look-alikes of a
// Russian word folded to Cyrillic, one ending stripped, the stem cut to 30 characters.
#include <string>
#include <string_view>

namespace talvex::fulltext {

// The most characters a stem keeps (doc_glossary.word).
inline constexpr std::size_t kMaxStemLength = 30;

// Whether `tail` is one of the 58 endings the stemmer strips.
bool IsWordEnding(std::string_view tail);
// The word with a b c e h k m o p t x turned into а в с е н к м о р т х when more than a
// quarter (integer division) of its bytes are Cyrillic letters; otherwise the word itself.
std::string FoldLatinLookalikes(std::string_view word);
// Deletes the first of the last 3, 2 and 1 characters that is an ending. A word shorter than
// the tried length is tried whole: it may match, and then nothing is deleted and the search
// stops.
void StripWordEnding(std::string& word);
// The word folded, without its ending; the folded word whole when fewer than 2 characters
// would remain; at most kMaxStemLength characters.
std::string WordStem(std::string_view word);
// True when the first character is no digit and no byte is a Cyrillic letter. REQUIRES: the
// word is not empty.
bool IsLatinWord(std::string_view word);

}  // namespace talvex::fulltext
