#include "server/fulltext/contains_query.h"

#include <string>
#include <utility>

namespace talvex::fulltext {
namespace {

constexpr std::string_view kOperators = "=~&|()[]";

struct Token {
  std::string_view text;  // a code, or one operator character
  std::size_t column;     // from 1, in bytes
  bool code;
};

// The length of the code character at text[i] (a digit, a Latin letter or one of А-я in
// UTF-8), or 0.
std::size_t CodeChar(std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  if (i + 1 >= text.size()) return 0;
  const unsigned char d = static_cast<unsigned char>(text[i + 1]);
  if ((c == 0xD0 && d >= 0x90 && d <= 0xBF) || (c == 0xD1 && d >= 0x80 && d <= 0x8F)) return 2;
  return 0;
}

[[noreturn]] void Refuse(const std::string& what, std::size_t column) {
  throw ContainsRefused("ORA-29902: text query syntax error at column " + std::to_string(column) +
                        ": " + what);
}

// A query past a bound of its size.
[[noreturn]] void RefuseTooLarge(const std::string& what, std::size_t column) {
  throw ContainsRefused("ORA-29902: text query too large at column " + std::to_string(column) +
                        ": " + what);
}

// The tokens of a packed query one at a time, so that the parser holds only the one it is at
// (a query of the largest search text would be megabytes of tokens). The whole text is
// checked first, so that a stray character or too many codes are refused wherever they are.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {
    std::size_t codes = 0;
    for (Advance(); !AtEnd(); Advance()) {
      if (current_.code && ++codes > kMaxQueryCodes) {
        RefuseTooLarge("more than " + std::to_string(kMaxQueryCodes) + " words", current_.column);
      }
    }
    next_ = 0;
    Advance();
  }

  bool AtEnd() const { return at_end_; }
  // REQUIRES: !AtEnd().
  const Token& Current() const { return current_; }
  // The column just past the text.
  std::size_t EndColumn() const { return text_.size() + 1; }

  void Advance() {
    while (next_ < text_.size() && text_[next_] == ' ') ++next_;
    at_end_ = next_ >= text_.size();
    if (at_end_) return;
    const std::size_t start = next_;
    const bool code = kOperators.find(text_[next_]) == std::string_view::npos;
    if (!code) {
      ++next_;
    } else {
      while (next_ < text_.size()) {
        const std::size_t n = CodeChar(text_, next_);
        if (n == 0) break;
        next_ += n;
      }
      if (next_ == start) Refuse("unexpected character", start + 1);
    }
    current_ = {text_.substr(start, next_ - start), start + 1, code};
  }

 private:
  std::string_view text_;
  std::size_t next_ = 0;  // where the token after the current one starts (blanks before it)
  Token current_{};
  bool at_end_ = false;
};

// "(^| )" + the positions joined by " +" + "( |$)"; a position of several codes as "(a|b)".
std::string PhrasePattern(const std::vector<std::vector<std::string>>& words) {
  std::string pattern = "(^| )";
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) pattern += " +";
    if (words[k].size() == 1) {
      pattern += words[k][0];
    } else {
      pattern += '(';
      for (std::size_t j = 0; j < words[k].size(); ++j) pattern += (j > 0 ? "|" : "") + words[k][j];
      pattern += ')';
    }
  }
  return pattern + "( |$)";
}

// A position of a phrase as a tsquery: its code, or its codes OR-ed.
std::string LexemesOf(const std::vector<std::string>& codes) {
  std::string text = codes.size() > 1 ? "(" : "";
  for (std::size_t j = 0; j < codes.size(); ++j) text += (j > 0 ? " | '" : "'") + codes[j] + "'";
  return codes.size() > 1 ? text + ")" : text;
}

// A pair of adjacent positions of a phrase as a tsquery: the pair lexemes of their codes
// OR-ed (schema: packed_codes), or, past kMaxPairLexemes alternatives, both positions' codes.
std::string PairOf(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  if (first.size() * second.size() > kMaxPairLexemes) return "(" + LexemesOf(first) + " & " + LexemesOf(second) + ")";
  std::string text = first.size() * second.size() > 1 ? "(" : "";
  bool more = false;
  for (const std::string& a : first) {
    for (const std::string& b : second) {
      text += (more ? " | '" : "'") + a + std::string(kPairSeparator) + b + "'";
      more = true;
    }
  }
  return first.size() * second.size() > 1 ? text + ")" : text;
}

}  // namespace

// Recursive descent over the tokens, one level per operator; groups no deeper than
// kMaxGroupDepth, so the descent is bounded whatever the query.
class ContainsParser {
 public:
  ContainsParser(std::string_view packed, ContainsQuery& query) : tokens_(packed), query_(query) {}

  void Parse() {
    if (tokens_.AtEnd()) Refuse("empty query", 1);
    query_.root_ = Or();
    if (!tokens_.AtEnd()) {
      Refuse("unexpected \"" + std::string(tokens_.Current().text) + "\"", tokens_.Current().column);
    }
  }

 private:
  using Kind = ContainsQuery::Node::Kind;

  bool At(char op) const { return !tokens_.AtEnd() && !tokens_.Current().code && tokens_.Current().text[0] == op; }
  bool AtCode() const { return !tokens_.AtEnd() && tokens_.Current().code; }
  std::size_t Column() const { return tokens_.AtEnd() ? tokens_.EndColumn() : tokens_.Current().column; }
  // The current code, and on to the next token.
  std::string TakeCode() {
    std::string code(tokens_.Current().text);
    tokens_.Advance();
    return code;
  }

  std::size_t Binary(Kind kind, std::size_t left, std::size_t right) {
    ContainsQuery::Node node;
    node.kind = kind;
    node.left = left;
    node.right = right;
    node.exact = query_.nodes_[left].exact && query_.nodes_[right].exact;
    query_.nodes_.push_back(std::move(node));
    return query_.nodes_.size() - 1;
  }

  std::size_t Or() {
    std::size_t left = And();
    while (At('|')) {
      tokens_.Advance();
      left = Binary(Kind::kOr, left, And());
    }
    return left;
  }
  std::size_t And() {
    std::size_t left = Minus();
    while (At('&')) {
      tokens_.Advance();
      left = Binary(Kind::kAnd, left, Minus());
    }
    return left;
  }
  std::size_t Minus() {
    std::size_t left = Phrase();
    while (At('~')) {
      tokens_.Advance();
      left = Binary(Kind::kMinus, left, Phrase());
    }
    return left;
  }

  // Adjacent codes (each with its "=" alternatives), or one group.
  std::size_t Phrase() {
    if (At('(') || At('[')) {
      const char close = At('(') ? ')' : ']';
      if (depth_ == kMaxGroupDepth) {
        RefuseTooLarge("groups nested deeper than " + std::to_string(kMaxGroupDepth), Column());
      }
      tokens_.Advance();
      ++depth_;
      const std::size_t inner = Or();
      --depth_;
      if (!At(close)) Refuse(std::string("missing \"") + close + "\"", Column());
      tokens_.Advance();
      if (AtCode() || At('(') || At('[')) {
        Refuse("a group next to a word", Column());
      }
      return inner;
    }
    ContainsQuery::Node node;
    while (AtCode()) {
      std::vector<std::string> codes{TakeCode()};
      while (At('=')) {
        tokens_.Advance();
        if (!AtCode()) Refuse("missing operand of \"=\"", Column());
        codes.push_back(TakeCode());
      }
      node.words.push_back(std::move(codes));
    }
    if (node.words.empty()) Refuse("missing operand", Column());
    if (At('(') || At('[')) Refuse("a group next to a word", Column());
    // A text holds a pair of codes as one lexeme exactly when they are adjacent in it.
    node.exact = node.words.size() == 1 ||
                 (node.words.size() == 2 && node.words[0].size() * node.words[1].size() <= kMaxPairLexemes);
    node.pattern = query_.patterns_.size();
    query_.patterns_.push_back(PhrasePattern(node.words));
    query_.nodes_.push_back(std::move(node));
    return query_.nodes_.size() - 1;
  }

  TokenReader tokens_;
  int depth_ = 0;  // groups open at the current token
  ContainsQuery& query_;
};

void RefuseTextTooLarge(const std::string& what) {
  throw ContainsRefused("ORA-29902: text query too large: " + what);
}

ContainsQuery::ContainsQuery(std::string_view packed) {
  ContainsParser(packed, *this).Parse();
}

std::string ContainsQuery::Write(const Pieces& pieces) const {
  std::string text;
  std::vector<Piece> stack{root_};
  std::vector<Piece> parts;
  while (!stack.empty()) {
    Piece top = std::move(stack.back());
    stack.pop_back();
    if (top.node == kLiteral) {
      text += top.text;
      continue;
    }
    parts.clear();
    pieces(nodes_[top.node], parts);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) stack.push_back(std::move(*part));
  }
  return text;
}

std::string ContainsQuery::TsQuery() const {
  return Write([this](const Node& n, std::vector<Piece>& out) {
           switch (n.kind) {
             case Node::Kind::kPhrase: {
               // A phrase as its adjacent pairs, each a look-up of the index.
               if (n.words.size() == 1) {
                 out.push_back(LexemesOf(n.words[0]));
                 return;
               }
               if (n.words.size() == 2) {
                 out.push_back(PairOf(n.words[0], n.words[1]));
                 return;
               }
               std::string text = "(";
               for (std::size_t k = 0; k + 1 < n.words.size(); ++k) {
                 text += (k > 0 ? " & " : "") + PairOf(n.words[k], n.words[k + 1]);
               }
               out.push_back(text + ")");
               return;
             }
             case Node::Kind::kAnd:
               out.insert(out.end(), {"(", n.left, " & ", n.right, ")"});
               return;
             case Node::Kind::kOr:
               out.insert(out.end(), {"(", n.left, " | ", n.right, ")"});
               return;
             case Node::Kind::kMinus:
               // Not a phrase does not mean none of its codes: then only the left side narrows.
               if (nodes_[n.right].exact) {
                 out.insert(out.end(), {"(", n.left, " & !", n.right, ")"});
               } else {
                 out.push_back(n.left);
               }
               return;
           }
         }) +
         " | '" + std::string(kLongTextLexeme) + "'";
}

std::string ContainsQuery::Condition(std::string_view column, std::string_view bind) const {
  return Write([&](const Node& n, std::vector<Piece>& out) {
    switch (n.kind) {
      case Node::Kind::kPhrase:
        out.push_back(std::string(column) + " ~ (cast(:" + std::string(bind) + " as text[]))[" +
                      std::to_string(n.pattern + 1) + "]");
        return;
      case Node::Kind::kAnd:
        out.insert(out.end(), {"(", n.left, " and ", n.right, ")"});
        return;
      case Node::Kind::kOr:
        out.insert(out.end(), {"(", n.left, " or ", n.right, ")"});
        return;
      case Node::Kind::kMinus:
        out.insert(out.end(), {"(", n.left, " and not ", n.right, ")"});
        return;
    }
  });
}

std::string ContainsQuery::PatternArray() const {
  std::string array = "{";
  for (const std::string& pattern : patterns_) {
    if (array.size() > 1) array += ',';
    array += '"';
    for (const char c : pattern) {
      if (c == '"' || c == '\\') array += '\\';  // none in codes; escaped all the same
      array += c;
    }
    array += '"';
  }
  return array + "}";
}

std::string JoinWordsWithAnd(std::string_view packed) {
  std::string result;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    result += (result.empty() ? "" : " & ") + word;
    word.clear();
  };
  for (char c : packed) {
    if (c == ' ') {
      flush();
    } else if (c == '=' || kOperators.find(c) == std::string_view::npos) {
      word += c;
    }
  }
  flush();
  return result;
}

}  // namespace talvex::fulltext
