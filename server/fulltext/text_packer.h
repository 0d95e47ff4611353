#pragma once
// Full-text packing. A stored text becomes its PackedText, the WordCodes of its words' stems
// (word_code.h, stemming.h) separated by blanks, which the database's text index reads, and
// its view text, a cleaned copy for showing search hits; a search text becomes a text query
// over WordCodes. Texts come and go in UTF-8; the steps work on code page 1251 bytes, into
// which a text is converted first: a character without a 1251 form becomes '?', which is
// blanked.
//
// Packing a stored text adds its new stems to the glossary (Glossary::Insert makes them
// lasting; the database glossary commits the client's session, once per text); packing a
// search text only looks stems up.
//
// Failures are caught where the steps name them and written as protocol lines: a glossary
// look-up or insert that failed gives its stems id 0 ("00000"); a failed packing gives an
// empty PackedText (a stored text past its bounds too, before it is read, or before its
// stems are looked up). A search text fails through its glossary (lines as above), and past
// its bounds with ContainsRefused.
//
// Threads: one caller at a time (the glossary and the protocol are the caller's).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/fulltext/contains_query.h"
#include "server/fulltext/glossary.h"

namespace talvex::fulltext {

// The most bytes (UTF-8) a search text may hold: a query holds at most kMaxQueryCodes codes
// (contains_query.h), and 1000 words of 30 Cyrillic letters (the longest stem) joined by the
// longest operator words ("вместе со") come to about 80,000 bytes. A longer text is refused
// before it is packed, with ContainsRefused.
inline constexpr std::size_t kMaxSearchTextBytes = std::size_t{128} << 10;

// Throws ContainsRefused ("ORA-29902: text query too large ...") for a search text longer
// than kMaxSearchTextBytes.
void CheckSearchTextSize(std::string_view text);

// The most bytes (UTF-8) of a stored text that is packed, and the most different stems it may
// hold: packing holds up to 11 times the text (a text of one-letter words, whose codes are
// longer than they; 46 MB at the bound) and some 300 bytes a stem, and a document's text is
// a few hundred pages (a megabyte) and a language some hundred thousand words. Past either the
// packing fails as the steps below say: an empty PackedText and its protocol line.
inline constexpr std::size_t kMaxStoredTextBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxStoredTextStems = std::size_t{128} << 10;

struct PackedText {
  std::string view;    // control characters and the bytes 126-191 removed, blank runs collapsed
  std::string packed;  // WordCodes separated by one blank; empty for a text without words
};

class TextPacker {
 public:
  // Writes one line into the client's protocol.
  using ProtocolLine = std::function<void(const std::string&)>;

  TextPacker(Glossary& glossary, ProtocolLine protocol);

  // The view text and the PackedText of a text to store; new stems are added.
  PackedText GetPackedText(std::string_view text);
  // The PackedText alone (names and descriptions).
  std::string PackText(std::string_view text);
  // A search text as a text query over WordCodes ("&", "|" and "~" for the operator words,
  // "=" between the stripped and whole codes of a Latin word, "00000" for an unknown word);
  // empty for a text with an odd number of quote marks or without words. A text longer than
  // kMaxSearchTextBytes, or of more words than a query may hold codes (kMaxQueryCodes), is
  // refused with ContainsRefused before anything is looked up: what packing holds stays a
  // small multiple of the text.
  std::string PackSearchQuery(std::string_view text);

 private:
  // GetPackedText; the view text only when asked for.
  PackedText Pack(std::string_view text, bool with_view);
  // A cleaned lower-case text in code page 1251 -> its PackedText in UTF-8 (each word's code,
  // separated by blanks).
  std::string SplitSentence(std::string_view text);
  // One segment of a search text (code page 1251) with its words replaced by codes; `words`
  // counts the words of the whole text so far (ContainsRefused past kMaxQueryCodes).
  std::string PackQueryTerm(std::string_view segment, std::size_t& words);
  // The ids of the stems (UTF-8, distinct, ascending) by position; with `insert` the missing
  // ones added. A failure leaves 0 for the stems it concerns, after its protocol line.
  GlossaryIds StemIds(const std::vector<std::string>& stems, bool insert);

  Glossary& glossary_;
  ProtocolLine protocol_;
};

}  // namespace talvex::fulltext
