#pragma once
// A packed search query (TextPacker::PackSearchQuery) as the database searches it: a GIN index
// over each packed column reads its codes as tsvector lexemes (schema: packed_codes), and a
// query becomes
// - a tsquery that every matching text satisfies, so that the index picks the candidates (the
//   index holds each pair of adjacent codes as one lexeme too, "a.b": a phrase is the AND of
//   its pairs), and
// - the exact condition over the column, in which a phrase is a regular expression of its codes
//   one after another (a tsquery cannot hold a phrase of any length: positions stop at 16,383).
// Codes, "=" (either code; tightest), adjacency (a phrase), "~" ("a ~ b": a and not b), "&" and
// "|" bind in that order, left to right; "( )" and "[ ]" group. The values (the tsquery text,
// the phrases' expressions) travel as binds: only the tree's shape and the bind names are SQL.
//
// A text too long for a tsvector is indexed as the one lexeme kLongTextLexeme, which every
// tsquery here admits; the exact condition decides for it.
//
// A query is a client's text: its size and nesting are bounded (below), and the texts are
// written without recursion, so no query can exhaust a thread's stack.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvex::fulltext {

inline constexpr std::string_view kLongTextLexeme = "~";
// What joins two adjacent codes into the lexeme of the pair (no code holds it).
inline constexpr std::string_view kPairSeparator = ".";
// The most pair lexemes one pair of a phrase's positions may stand for ("a=b c=d": 4); past
// it the pair is looked up as both positions' codes.
inline constexpr std::size_t kMaxPairLexemes = 16;

// The most codes a query may hold: more than the 4000-byte text literal of a CONTAINS
// predicate in Oracle SQL can carry (666 codes of five bytes and a blank).
inline constexpr std::size_t kMaxQueryCodes = 1000;
// The deepest nesting of groups a query may hold: far beyond a typed query, and small enough
// that the parser's descent and the statement's parentheses stay shallow.
inline constexpr int kMaxGroupDepth = 64;

// A query the rules above refuse (a missing operand, an unbalanced group, a stray character,
// more codes or deeper groups than the bounds).
class ContainsRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ContainsRefused "ORA-29902: text query too large: <what>", for a search's text (or
// what carries it) past a bound of its size before it is parsed.
[[noreturn]] void RefuseTextTooLarge(const std::string& what);

class ContainsQuery {
 public:
  // Throws ContainsRefused.
  explicit ContainsQuery(std::string_view packed);

  // The tsquery text for the index, the long-text lexeme OR-ed in.
  std::string TsQuery() const;
  // The phrases' regular expressions, over the packed text as stored; the condition reads
  // the i-th (from 1) as "(cast(:<bind> as text[]))[i]".
  const std::vector<std::string>& Patterns() const { return patterns_; }
  // The patterns as the text array literal that binds them.
  std::string PatternArray() const;
  // The exact condition over `column`, with the patterns as the text array bound as `bind`.
  std::string Condition(std::string_view column, std::string_view bind) const;

 private:
  struct Node {
    enum class Kind { kPhrase, kAnd, kOr, kMinus } kind = Kind::kPhrase;
    std::vector<std::vector<std::string>> words;  // kPhrase: each position's codes ("=")
    std::size_t pattern = 0;                      // kPhrase: its pattern's index (from 0)
    std::size_t left = 0, right = 0;              // the operands of the others
    // Whether the node's tsquery holds exactly when its condition does (no phrase of two or
    // more codes in it).
    bool exact = true;
  };
  friend class ContainsParser;

  // A piece of a node's text: literal text, or an operand node (its index) written in place.
  struct Piece {
    Piece(const char* literal) : text(literal) {}
    Piece(std::string literal) : text(std::move(literal)) {}
    Piece(std::size_t operand) : node(operand) {}
    std::string text;
    std::size_t node = kLiteral;
  };
  static constexpr std::size_t kLiteral = static_cast<std::size_t>(-1);
  using Pieces = std::function<void(const Node&, std::vector<Piece>&)>;
  // The root's text, each node written as the pieces `pieces` gives it, laid out by a stack
  // on the heap.
  std::string Write(const Pieces& pieces) const;

  std::vector<Node> nodes_;  // operands before the nodes that hold them
  std::size_t root_ = 0;
  std::vector<std::string> patterns_;
};

// The codes of a packed query joined by "&" for an all-words search: operators and brackets
// dropped, each "c1=c2" kept as one operand. «c1 c2 c3» -> «c1 & c2 & c3».
std::string JoinWordsWithAnd(std::string_view packed);

}  // namespace talvex::fulltext
