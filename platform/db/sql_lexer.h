#pragma once
// Private to the access layer: splits SQL text into tokens so that rewrites and bind lookup
// never touch the inside of string literals, comments and quoted identifiers.
#include <string_view>
#include <vector>

namespace talvex::db::internal {

struct Token {
  enum Kind {
    kSpace,    // blanks and line breaks
    kComment,  // -- to the end of the line, or /* ... */ (nested, as the database reads them)
    kWord,     // identifier or keyword; may hold '$' and '#' after its first character
    kQuoted,   // "quoted identifier"
    kString,   // 'literal', E'literal' or $tag$literal$tag$
    kNumber,
    kBind,     // :NAME (text holds the colon)
    kAmpName,  // &NAME (text holds the ampersand)
    kSymbol,   // any other character; "::" and ":=" are one token
  };
  Kind kind;
  std::string_view text;

  bool Is(char c) const { return kind == kSymbol && text.size() == 1 && text[0] == c; }
  // Case-insensitive comparison of a word with a lower-case keyword.
  bool IsWord(std::string_view lower) const;
};

// Throws DbError for an unterminated literal, quoted identifier or comment, or for a NUL
// character. The tokens point into `sql`, which must outlive them.
std::vector<Token> Lex(std::string_view sql);

}  // namespace talvex::db::internal
