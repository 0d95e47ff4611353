/*
 * Rewrites an anonymous PL/SQL block into PL/pgSQL by editing its token stream rather than
 * building a tree. The constructor lexes the source and walks its significant tokens once,
 * tracking whether it is inside a DECLARE section and whether a statement starts; it records
 * declaration type renames, binds assigned by INTO, OPEN or ":=", the " strict" to add after
 * SELECT ... INTO, and every statement that parses as a call. Rewrite then resolves each recorded
 * call against the catalog, and all edits become per-token before, replace and after texts plus a
 * drop mask over the original tokens. The output is the original token texts joined back in order
 * with those edits applied.
 */
#include "platform/db/plsql_translate.h"

#include <algorithm>
#include <array>

#include "platform/db/errors.h"
#include "platform/db/sql_translate.h"

namespace talvex::db::internal {
namespace {

// Words that begin a statement other than a call or an assignment.
constexpr std::array<std::string_view, 37> kStatementWords = {
    "if",     "elsif",  "else",    "end",     "loop",   "while",  "for",   "foreach", "exit",      "continue",
    "return", "null",   "raise",   "insert",  "update", "delete", "merge", "with",    "select",    "open",
    "fetch",  "close",  "move",    "execute", "perform", "call",  "commit", "rollback", "savepoint", "begin",
    "declare", "case",  "when",    "get",     "assert", "goto",   "exception"};

// Oracle's scalar type names in declarations and what the database calls them.
struct TypeWord {
  std::string_view oracle;
  std::string_view postgres;
};
constexpr TypeWord kTypeWords[] = {
    {"number", "numeric"},          {"pls_integer", "integer"}, {"binary_integer", "integer"},
    {"natural", "integer"},         {"positive", "integer"},    {"clob", "text"},
    {"long", "text"},               {"blob", "bytea"},
};

// Statement takes a statement starting with one of these words as a non-call; only select and open
// get further handling there.
bool IsStatementWord(const Token& t) {
  return t.kind == Token::kWord &&
         std::any_of(kStatementWords.begin(), kStatementWords.end(), [&](std::string_view w) { return t.IsWord(w); });
}

// Words after which a new statement begins.
bool OpensStatement(const Token& t) {
  // After one of these tokens the constructor sets at_start, so the next significant token is read
  // as a statement's first; "end if;" needs no entry since its ';' reopens.
  return t.Is(';') || t.IsWord("begin") || t.IsWord("then") || t.IsWord("else") || t.IsWord("loop") ||
         t.IsWord("exception");
}

// The first overload that a call with these arguments fits, or null. `unique` tells whether no
// other overload fits (then the parameter types are known; otherwise the database chooses by
// the arguments' types).
const Routine* Pick(const RoutineCatalog& catalog, const RoutineName& name, bool has_target,
                    const std::vector<std::string>& named, size_t positional, bool* unique = nullptr) {
  // A name missing from the catalog returns null; Rewrite then treats the call as a function
  // (perform) and adds neither casts nor written binds.
  auto it = catalog.find(name);
  if (it == catalog.end()) return nullptr;
  const Routine* picked = nullptr;
  for (const Routine& r : it->second) {
    // The parameters a call passes: all of a procedure's, a function's inputs.
    std::vector<size_t> callable;
    int inputs = 0;
    for (size_t i = 0; i < r.parameters.size(); ++i) {
      if (r.procedure || r.parameters[i].Input()) callable.push_back(i);
      if (r.parameters[i].Input()) ++inputs;
    }
    // More positional arguments than passable parameters rules this overload out.
    if (positional > callable.size()) continue;
    std::vector<bool> covered(callable.size(), false);
    // Positional arguments cover the first `positional` passable slots; Rewrite counts only those
    // before the first named argument.
    std::fill(covered.begin(), covered.begin() + static_cast<long>(positional), true);
    auto cover = [&](std::string_view parameter) {
      for (size_t k = 0; k < callable.size(); ++k) {
        if (r.parameters[callable[k]].name == parameter) {
          covered[k] = true;
          return true;
        }
      }
      return false;
    };
    bool fits = std::all_of(named.begin(), named.end(), [&](const std::string& n) { return cover(n); });
    // A procedure called with an assignment target needs a parameter named "return" to receive it;
    // a function returns the value itself.
    if (has_target && r.procedure) fits = fits && cover("return");
    int input_rank = 0;
    for (size_t k = 0; fits && k < callable.size(); ++k) {
      const Routine::Parameter& p = r.parameters[callable[k]];
      // The last `defaults` inputs have defaults; e.g. f(a, b default 1) gives inputs 2 and
      // defaults 1, so for f(1) b has input_rank 1 >= 1 and may stay uncovered.
      const bool optional = p.Input() && input_rank >= inputs - r.defaults;
      if (p.Input()) ++input_rank;
      if (!covered[k] && !optional) fits = false;
    }
    if (!fits) continue;
    // A second fitting overload means the choice is ambiguous: the first one stays picked, with
    // unique false.
    if (picked != nullptr) {
      if (unique != nullptr) *unique = false;
      return picked;
    }
    picked = &r;
  }
  // Also true when nothing fits and picked is null.
  if (unique != nullptr) *unique = true;
  return picked;
}

// The parameter that an argument (named, or the k-th) of a call goes to, or null.
const Routine::Parameter* Parameter(const Routine& r, const std::string& name, size_t k) {
  size_t position = 0;
  for (const Routine::Parameter& p : r.parameters) {
    if (!r.procedure && !p.Input()) continue;  // a function's OUT parameters are not passed
    // Counts positions over the same passable parameters as Pick; the post-increment compares
    // first, so k = 0 is the first passable parameter.
    if (name.empty() ? position++ == k : p.name == name) return &p;
  }
  return nullptr;
}

// A function's OUT arguments cannot be passed in a call; PL/SQL passes them.
void RefuseFunctionsWithOutParameters(const RoutineCatalog& catalog, const RoutineName& name) {
  auto it = catalog.find(name);
  if (it == catalog.end()) return;
  // Every overload of the name is checked, so one function with a mode 'o' or 'b' parameter
  // rejects the call even when another overload would fit.
  for (const Routine& r : it->second) {
    if (!r.procedure && std::any_of(r.parameters.begin(), r.parameters.end(), [](const Routine::Parameter& p) {
          return p.mode == 'o' || p.mode == 'b';
        })) {
      throw DbError("Routine " + (name.schema.empty() ? "" : name.schema + ".") + name.name +
                    " has OUT parameters: it must be a procedure (a function's result its OUT parameter \"return\")");
    }
  }
}

}  // namespace

BlockTranslator::BlockTranslator(std::string_view source)
    : tokens_(Lex(source)) {
  bool in_declare = false, at_start = true;
  // Starting at tokens_.size() keeps SymbolAt(previous, '.') false at the first token.
  size_t previous = tokens_.size();
  // Next of static_cast<size_t>(-1) wraps to index 0, giving the first significant token.
  for (size_t i = Next(static_cast<size_t>(-1)); i < tokens_.size(); previous = i, i = Next(i)) {
    const Token& t = tokens_[i];
    if (in_declare) {
      if (t.IsWord("begin")) {
        in_declare = false;
        at_start = true;
      } else if (t.kind == Token::kWord && !SymbolAt(previous, '.') && !SymbolAt(Next(i), '.')) {
        for (const TypeWord& w : kTypeWords) {
          if (t.IsWord(w.oracle)) replace_[i] = w.postgres;
        }
      }
      continue;
    }
    // Checked on every token outside DECLARE, so SELECT and FETCH ... INTO lists are recorded
    // wherever they occur; the scan follows a comma-separated list of binds and stops at the first
    // token that is not one.
    if (t.IsWord("into")) {
      size_t j = Next(i);
      if (WordAt(j, "strict")) j = Next(j);
      while (j < tokens_.size() && tokens_[j].kind == Token::kBind) {
        written_.insert(UpperAscii(tokens_[j].text.substr(1)));
        if (!SymbolAt(Next(j), ',')) break;
        j = Next(Next(j));
      }
    }
    if (at_start) {
      at_start = false;
      if (t.IsWord("declare")) {
        in_declare = true;
        continue;
      }
      // Statement only ever sees the first token of a statement.
      Statement(i);
    }
    if (OpensStatement(t)) at_start = true;
  }
}

size_t BlockTranslator::Next(size_t i) const {
  for (++i; i < tokens_.size(); ++i) {
    if (tokens_[i].kind != Token::kSpace && tokens_[i].kind != Token::kComment) return i;
  }
  return tokens_.size();
}

bool BlockTranslator::SymbolAt(size_t i, char c) const { return i < tokens_.size() && tokens_[i].Is(c); }
bool BlockTranslator::WordAt(size_t i, std::string_view lower) const {
  return i < tokens_.size() && tokens_[i].IsWord(lower);
}
bool BlockTranslator::NameAt(size_t i) const {
  return i < tokens_.size() && (tokens_[i].kind == Token::kWord || tokens_[i].kind == Token::kQuoted);
}

// E.g. sys.pkg.f gives schema pkg and name f; a three-part chain with any other first word, or a
// longer chain, returns 0.
size_t BlockTranslator::Chain(size_t i, RoutineName* name) const {
  std::vector<size_t> parts;
  for (size_t j = i; NameAt(j);) {
    parts.push_back(j);
    if (!SymbolAt(Next(j), '.')) break;
    j = Next(Next(j));
  }
  if (parts.empty() || parts.size() > 3) return 0;
  if (parts.size() == 3 && !tokens_[parts[0]].IsWord("sys")) return 0;
  name->name = IdentifierName(tokens_[parts.back()]);
  name->schema = parts.size() > 1 ? IdentifierName(tokens_[parts[parts.size() - 2]]) : "";
  return parts.back();
}

size_t BlockTranslator::Matching(size_t open) const {
  int depth = 0;
  // Depth counting starts with the '(' at `open` itself; running off the end without closing
  // throws.
  for (size_t i = open; i < tokens_.size(); i = Next(i)) {
    if (tokens_[i].Is('(')) ++depth;
    if (tokens_[i].Is(')') && --depth == 0) return i;
  }
  throw DbError("Unbalanced parentheses in PL/SQL block");
}

size_t BlockTranslator::StatementEnd(size_t i) const {
  int depth = 0;
  // Parentheses are tracked so a ';' inside them does not end the statement; with no ';' it
  // returns tokens_.size().
  for (; i < tokens_.size(); i = Next(i)) {
    if (tokens_[i].Is('(')) ++depth;
    if (tokens_[i].Is(')')) --depth;
    if (depth == 0 && tokens_[i].Is(';')) break;
  }
  return i;
}

void BlockTranslator::Statement(size_t start) {
  const Token& t = tokens_[start];
  if (IsStatementWord(t)) {
    if (t.IsWord("select")) SelectInto(start);
    if (t.IsWord("open") && Next(start) < tokens_.size() && tokens_[Next(start)].kind == Token::kBind) {
      written_.insert(UpperAscii(tokens_[Next(start)].text.substr(1)));
    }
    return;
  }
  Call call;
  if (ReadCall(start, &call)) {
    if (!call.target_bind.empty()) written_.insert(call.target_bind);
    calls_.push_back(std::move(call));
  } else if (t.kind == Token::kBind && Next(start) < tokens_.size() && tokens_[Next(start)].text == ":=") {
    written_.insert(UpperAscii(t.text.substr(1)));
  }
}

bool BlockTranslator::ReadCall(size_t start, Call* call) const {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t i = start;
  // An assignment target: a bind, or a name chain with an optional subscript.
  size_t target_end = kNone;
  if (tokens_[i].kind == Token::kBind) {
    target_end = i;
  } else {
    for (size_t j = i; NameAt(j);) {
      target_end = j;
      if (!SymbolAt(Next(j), '.')) break;
      j = Next(Next(j));
    }
    // A subscripted target like a(1) := ... ends at the subscript's ')'.
    if (target_end != kNone && SymbolAt(Next(target_end), '(')) target_end = Matching(Next(target_end));
  }
  const size_t assign = target_end != kNone ? Next(target_end) : tokens_.size();
  if (assign < tokens_.size() && tokens_[assign].text == ":=") {
    call->has_target = true;
    call->target_first = i;
    for (size_t j = i; j <= target_end; ++j) call->target_text += tokens_[j].text;
    if (tokens_[i].kind == Token::kBind) call->target_bind = UpperAscii(tokens_[i].text.substr(1));
    i = Next(assign);
  }

  call->first = i;
  call->name_end = Chain(i, &call->routine);
  if (call->name_end == 0) return false;
  size_t k = Next(call->name_end);
  // "x := y;" reads a variable.
  if (call->has_target && call->routine.schema.empty() && !SymbolAt(k, '(')) return false;
  if (SymbolAt(k, '(')) {
    call->close = Matching(k);
    for (size_t j = Next(k); j < call->close;) {
      Argument a;
      size_t expression = j;
      const size_t arrow = Next(j);
      // The arrow must be '=' immediately followed by '>', with no space or comment between them.
      if (NameAt(j) && SymbolAt(arrow, '=') && SymbolAt(arrow + 1, '>')) {
        a.name = IdentifierName(tokens_[j]);
        expression = Next(arrow + 1);
      }
      a.first = expression;
      int depth = 0;
      size_t end = expression;
      // An argument runs to the next comma at its own nesting depth or to the call's ')'; a.last
      // is its last significant token.
      for (; end < call->close; end = Next(end)) {
        if (tokens_[end].Is('(')) ++depth;
        if (tokens_[end].Is(')')) --depth;
        if (depth == 0 && tokens_[end].Is(',')) break;
        a.last = end;
      }
      if (a.last == expression && tokens_[expression].kind == Token::kBind) {
        a.bind = UpperAscii(tokens_[expression].text.substr(1));
      }
      // Only a qualified chain spanning the whole argument counts as bare, since an unqualified
      // name may be a local variable.
      a.bare = Chain(expression, &a.routine) == a.last && !a.routine.schema.empty();
      call->arguments.push_back(std::move(a));
      j = end < call->close ? Next(end) : end;
    }
    k = Next(call->close);
  }
  // Anything after the call but ';' (for example "pkg.f(x) + 1;") means the statement is not a
  // call.
  return SymbolAt(k, ';');
}

void BlockTranslator::SelectInto(size_t start) {
  const size_t end = StatementEnd(start);
  int depth = 0;
  size_t previous = start;
  for (size_t j = start; j < end; previous = j, j = Next(j)) {
    if (tokens_[j].Is('(')) ++depth;
    if (tokens_[j].Is(')')) --depth;
    if (depth != 0) continue;
    // A FROM reached first means the INTO, if any, is not top-level, and nothing is added.
    if (tokens_[j].IsWord("from")) return;
    if (tokens_[j].IsWord("into")) {
      // No " strict" is added when one is already there or after BULK COLLECT INTO.
      if (!WordAt(Next(j), "strict") && !tokens_[previous].IsWord("collect")) after_[j] = " strict";
      return;
    }
  }
}

std::vector<RoutineName> BlockTranslator::Routines() const {
  // A std::set removes repeated names and returns them sorted.
  std::set<RoutineName> names;
  for (const Call& c : calls_) {
    names.insert(c.routine);
    for (const Argument& a : c.arguments) {
      if (a.bare) names.insert(a.routine);
    }
  }
  return {names.begin(), names.end()};
}

BlockTranslator::Result BlockTranslator::Rewrite(const RoutineCatalog& catalog) const {
  TokenTexts before;
  // Copies, because Rewrite is const and may run more than once.
  TokenTexts replace = replace_;
  TokenTexts after = after_;
  std::vector<bool> drop(tokens_.size(), false);
  Result result;
  result.written = written_;

  for (const Call& call : calls_) {
    std::vector<std::string> named;
    size_t positional = 0;
    for (const Argument& a : call.arguments) {
      if (a.name.empty() && named.empty()) ++positional;
      if (!a.name.empty()) named.push_back(a.name);
    }
    RefuseFunctionsWithOutParameters(catalog, call.routine);
    bool unique = false;
    const Routine* routine = Pick(catalog, call.routine, call.has_target, named, positional, &unique);
    const bool procedure = routine != nullptr && routine->procedure;
    if (!call.has_target) {
      // Without a target: "call " for a known procedure, "perform " otherwise; no parentheses gets
      // "()".
      before[call.first] = procedure ? "call " : "perform ";
      if (call.close == 0) after[call.name_end] += "()";
    } else if (procedure) {
      // Drops the target, ":=" and the whitespace between them; e.g. ":r := pkg.f(1);" becomes
      // "call pkg.f(1, "return" => :r);".
      for (size_t j = call.target_first; j < call.first; ++j) drop[j] = true;
      before[call.first] = "call ";
      const std::string result_argument = "\"return\" => " + call.target_text;
      if (call.close == 0) {
        after[call.name_end] += "(" + result_argument + ")";
      } else {
        // Placed before the ')' token, after the last argument.
        before[call.close] = (call.arguments.empty() ? "" : ", ") + result_argument;
      }
    } else if (routine != nullptr && call.close == 0) {
      after[call.name_end] += "()";
    }
    for (const Argument& a : call.arguments) {
      // A bare argument gets "()" when a zero-argument overload fits and it is a function.
      const Routine* function = a.bare ? Pick(catalog, a.routine, false, {}, 0) : nullptr;
      if (function != nullptr && !function->procedure) after[a.last] += "()";
    }
    for (size_t k = 0; routine != nullptr && k < call.arguments.size(); ++k) {
      const Argument& a = call.arguments[k];
      const Routine::Parameter* p = Parameter(*routine, a.name, k);
      if (p == nullptr) continue;
      // Casts and types are only used when exactly one overload fits and the parameter's type is
      // known.
      const bool typed = unique && !p->type.empty();
      // Only mode 'i' parameters are cast: an OUT or IN OUT argument has to stay a bare variable.
      if (p->mode == 'i' && typed) {
        before[a.first] += "(";
        after[a.last] += ")::" + p->type;
      } else if (p->Output() && !a.bind.empty()) {
        result.written.insert(a.bind);
        if (typed) result.types[a.bind] = p->type;
      }
    }
    const Routine::Parameter* returned = procedure && unique ? Parameter(*routine, "return", 0) : nullptr;
    if (returned != nullptr && !returned->type.empty() && !call.target_bind.empty()) {
      result.types[call.target_bind] = returned->type;
    }
  }

  auto text_of = [](const TokenTexts& texts, size_t i) {
    const auto it = texts.find(i);
    // A missing entry yields an empty view, and an empty replacement keeps the token's own text.
    return it == texts.end() ? std::string_view() : std::string_view(it->second);
  };
  for (size_t i = 0; i < tokens_.size(); ++i) {
    result.text += text_of(before, i);
    // Text placed before a dropped token is still emitted.
    if (drop[i]) continue;
    const std::string_view replacement = text_of(replace, i);
    result.text += replacement.empty() ? tokens_[i].text : replacement;
    result.text += text_of(after, i);
  }
  return result;
}

}  // namespace talvex::db::internal
