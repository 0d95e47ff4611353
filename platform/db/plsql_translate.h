#pragma once
// Private to the access layer: turns an anonymous PL/SQL block into the body of a PL/pgSQL
// function, in two steps: the constructor reads the block and names the routines it calls;
// Rewrite, given what the catalog says of them, writes the body. Binds stay ":NAME" (the
// caller's Translate numbers them); the rest of the Oracle forms are Translate's business too.
//
// What changes, outside literals and comments:
//   - a call statement "pkg.proc(a => :a);" (also without parentheses) becomes
//     "perform pkg.proc(a => :a);" for a function or an unknown routine, "call ..." for a
//     procedure; "x := pkg.f;" gains "()";
//   - "x := pkg.f(...)" where pkg.f is a procedure with an OUT parameter "return" (the form of
//     an Oracle function with OUT parameters) becomes "call pkg.f(..., "return" => x)";
//   - an argument that is a bare pkg.f naming a function gains "()";
//   - IN arguments of a routine whose overload the argument names and count tell are cast to
//     the parameter's type, as Oracle converts them (a NUMBER bind passed to an integer
//     parameter); with several candidates (length(x)) the database chooses by type;
//   - "select ... into" becomes "select ... into strict" (no row or two rows are errors, as
//     in Oracle);
//   - in DECLARE sections: number -> numeric, pls_integer/binary_integer/natural/positive ->
//     integer, clob/long -> text, blob -> bytea.
// The block's binds that it assigns (":x := ...", "into :x", "open :x", OUT and IN OUT
// arguments of a procedure, the result of a "return" procedure) are reported as written; those
// passed as OUT or IN OUT arguments must be variables of the parameter's type, which is
// reported with them.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/routine_catalog.h"
#include "platform/db/sql_lexer.h"

namespace talvex::db::internal {

class BlockTranslator {
 public:
  // Reads `source` in place: it must outlive the translator. DbError for malformed text
  // (unterminated literal, unbalanced parentheses).
  explicit BlockTranslator(std::string_view source);

  // The routines to look up: called ones and bare pkg.f arguments, each once.
  std::vector<RoutineName> Routines() const;

  struct Result {
    std::string text;                // PL/pgSQL, binds as :NAME
    std::set<std::string> written;   // upper-case names of the binds the block assigns
    std::map<std::string, std::string> types;  // bind -> the type of the OUT parameter it is passed to
  };
  // DbError when the block calls a function with OUT parameters (it must be a procedure).
  Result Rewrite(const RoutineCatalog& catalog) const;

 private:
  struct Argument {
    std::string name;     // named notation: the parameter (folded); empty when positional
    std::string bind;     // the upper-case bind name when the argument is just a bind
    size_t first = 0;     // token index of the argument's first token (after "name =>")
    size_t last = 0;      // token index of the argument's last token
    bool bare = false;    // the argument is just a qualified name: `routine` names it
    RoutineName routine;
  };
  struct Call {
    RoutineName routine;
    size_t first = 0;          // token index of the first name token
    size_t name_end = 0;       // token index of the last name token
    size_t close = 0;          // token index of ')' ; 0 when called without parentheses
    std::vector<Argument> arguments;
    size_t target_first = 0;   // first token of the assignment ("x := ..."), when has_target
    bool has_target = false;
    std::string target_text;   // as written
    std::string target_bind;   // upper-case, when the target is a bind
  };

  size_t Next(size_t i) const;  // next significant token after i, or tokens_.size()
  bool SymbolAt(size_t i, char c) const;
  bool WordAt(size_t i, std::string_view lower) const;
  bool NameAt(size_t i) const;
  // A name chain a[.b[.c]] from i: its routine name (sys.pkg.f is pkg.f); returns the index of
  // its last token, or 0 when i does not start one that can name a routine.
  size_t Chain(size_t i, RoutineName* name) const;
  size_t Matching(size_t open) const;  // the ')' of a '('
  size_t StatementEnd(size_t i) const;  // the ';' ending the statement that holds i

  void Statement(size_t start);
  bool ReadCall(size_t start, Call* call) const;
  void SelectInto(size_t start);

  // Texts by token index, for the few tokens that have one: a block may be megabytes of
  // tokens.
  using TokenTexts = std::unordered_map<size_t, std::string>;

  std::vector<Token> tokens_;
  std::vector<Call> calls_;
  TokenTexts replace_;  // replacement texts
  TokenTexts after_;    // texts to put after a token
  std::set<std::string> written_;
};

}  // namespace talvex::db::internal
