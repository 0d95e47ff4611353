/*
 * Splits SQL text into tokens whose texts, joined in order, give back the whole text. Lex refuses
 * a NUL, then Lexer walks the text once: each Next consumes one token from pos_ and names its
 * kind, and Run slices that token's text from where it began. Spaces and comments stay as tokens.
 * An unterminated quote, comment or dollar-quoted string throws DbError. IsWord compares a word
 * token with a lower-case keyword.
 */
#include "platform/db/sql_lexer.h"

#include "platform/db/errors.h"

namespace talvex::db::internal {
namespace {

bool IsIdentStart(char c) {
  // Bytes of 0x80 and above count as letters, so every byte of a UTF-8 letter stays inside the
  // word.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
// '$', '#' and digits continue an identifier but never start one.
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class Lexer {
 public:
  explicit Lexer(std::string_view sql) : s_(sql) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    while (pos_ < s_.size()) {
      const size_t start = pos_;
      const Token::Kind kind = Next();
      tokens.push_back({kind, s_.substr(start, pos_ - start)});
    }
    return tokens;
  }

 private:
  char At(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  Token::Kind Next() {
    const char c = s_[pos_];
    if (IsSpace(c)) {
      while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
      return Token::kSpace;
    }
    // A '--' comment stops before the newline, which then begins the next space token.
    if (c == '-' && At(pos_ + 1) == '-') {
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      return Token::kComment;
    }
    if (c == '/' && At(pos_ + 1) == '*') return BlockComment();
    if (c == '\'') return Quoted('\'', false, "Unterminated quoted string in SQL text");
    if (c == '"') return Quoted('"', false, "Unterminated quoted identifier in SQL text");
    // Skipping the E lets Quoted start at the quote; Run still slices from the E, so the token's
    // text keeps it.
    if ((c == 'e' || c == 'E') && At(pos_ + 1) == '\'') {
      ++pos_;
      return Quoted('\'', true, "Unterminated quoted string in SQL text");
    }
    if (IsIdentStart(c)) {
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
      return Token::kWord;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) return Number();
    if (c == '$') return Dollar();
    if (c == ':') {
      // '::' and ':=' are taken first, so "a::int" gives a symbol, not a bind; ":x1" and ":1" are
      // binds; a lone ':' falls through to a one-character symbol.
      if (At(pos_ + 1) == ':' || At(pos_ + 1) == '=') {
        pos_ += 2;
        return Token::kSymbol;
      }
      if (IsIdentChar(At(pos_ + 1))) {
        ++pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        return Token::kBind;
      }
    }
    if (c == '&' && IsIdentStart(At(pos_ + 1))) {
      ++pos_;
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
      return Token::kAmpName;
    }
    ++pos_;
    return Token::kSymbol;
  }

  Token::Kind BlockComment() {
    int depth = 0;
    while (pos_ < s_.size()) {
      if (s_[pos_] == '/' && At(pos_ + 1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (s_[pos_] == '*' && At(pos_ + 1) == '/') {
        pos_ += 2;
        if (--depth == 0) return Token::kComment;
      } else {
        ++pos_;
      }
    }
    throw DbError("Unterminated comment in SQL text");
  }

  // A literal or quoted identifier; a doubled quote stands for itself, and in E'' literals a
  // backslash escapes the next character.
  Token::Kind Quoted(char quote, bool backslash_escapes, const char* unterminated) {
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (backslash_escapes && c == '\\') {
        // The escaped character is skipped even when it is the quote: E'it\'s' ends at its last
        // quote.
        ++pos_;
      } else if (c == quote) {
        // A doubled quote continues the literal: 'it''s' is one token.
        if (At(pos_) != quote) return quote == '"' ? Token::kQuoted : Token::kString;
        ++pos_;
      }
    }
    throw DbError(unterminated);
  }

  Token::Kind Number() {
    while (IsDigit(At(pos_))) ++pos_;
    // "1..5" stops before the '..', giving the number 1 and two symbols.
    if (At(pos_) == '.' && At(pos_ + 1) != '.') {
      ++pos_;
      while (IsDigit(At(pos_))) ++pos_;
    }
    // An exponent needs a digit, possibly signed, after the e: in "1e" the e becomes a word.
    if ((At(pos_) == 'e' || At(pos_) == 'E') &&
        (IsDigit(At(pos_ + 1)) || ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))))) {
      pos_ += 2;
      while (IsDigit(At(pos_))) ++pos_;
    }
    return Token::kNumber;
  }

  // $tag$ ... $tag$ (tag possibly empty); "$1" and a lone '$' are symbols.
  Token::Kind Dollar() {
    size_t end = pos_ + 1;
    if (IsIdentStart(At(end))) {
      while (end < s_.size() && IsIdentChar(s_[end]) && s_[end] != '$' && s_[end] != '#') ++end;
    }
    if (At(end) != '$') {
      ++pos_;
      return Token::kSymbol;
    }
    const std::string_view tag = s_.substr(pos_, end - pos_ + 1);
    // The search starts after the opening tag, so the closing tag must be a separate occurrence.
    const size_t close = s_.find(tag, end + 1);
    if (close == std::string_view::npos) throw DbError("Unterminated quoted string in SQL text");
    pos_ = close + tag.size();
    return Token::kString;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

bool Token::IsWord(std::string_view lower) const {
  // Only ASCII letters are folded, so `lower` must already be lower-case.
  if (kind != kWord || text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::vector<Token> Lex(std::string_view sql) {
  // libpq takes the text up to its first NUL: what follows would be dropped unseen.
  if (sql.find('\0') != std::string_view::npos) throw DbError("SQL text holds a NUL character");
  return Lexer(sql).Run();
}

}  // namespace talvex::db::internal
