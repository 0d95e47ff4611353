#include "platform/db/sql_translate.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/db/errors.h"
#include "platform/db/sql_lexer.h"
#include "platform/db/text_bounds.h"

namespace talvex::db::internal {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The longest lock_timeout the database takes, in whole seconds (INT_MAX milliseconds).
constexpr int kMaxLockWaitSeconds = 2147483;

// "DOCUMENTS" means the same as the unquoted DOCUMENTS, which the database folds to documents.
std::string FoldQuoted(std::string_view quoted) {
  const bool has_lower = std::any_of(quoted.begin(), quoted.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return has_lower ? std::string(quoted) : LowerAscii(quoted);
}

// Text with substitution variables replaced, or nothing when the text has none. DbError past
// kMaxStatementBytes, before the text is read again.
bool Substitute(std::string_view sql, const std::vector<Token>& tokens, const SubstitutionLookup& lookup,
                std::string* out) {
  bool replaced = false;
  for (const Token& t : tokens) {
    std::optional<std::string> text;
    if (t.kind == Token::kBind || t.kind == Token::kAmpName) text = lookup(UpperAscii(t.text.substr(1)));
    if (text && !replaced) {
      out->assign(sql.substr(0, static_cast<size_t>(t.text.data() - sql.data())));
      replaced = true;
    } else if (!replaced) {
      continue;
    }
    out->append(text ? std::string_view(*text) : t.text);
  }
  if (replaced) CheckTextSize(*out, kMaxStatementBytes, "SQL text with its substitutions");
  return replaced;
}

class Rewriter {
 public:
  explicit Rewriter(const std::vector<Token>& tokens) : t_(tokens), prev_(t_.size(), kNone), next_(t_.size(), kNone) {
    size_t last = kNone;
    for (size_t i = 0; i < t_.size(); ++i) {
      prev_[i] = last;
      if (Significant(i)) {
        if (last != kNone) {
          for (size_t j = last; j < i; ++j) next_[j] = i;
        }
        last = i;
      }
    }
    first_ = kNone;
    for (size_t i = 0; i < t_.size() && first_ == kNone; ++i) {
      if (Significant(i)) first_ = i;
    }
    if (first_ == kNone) throw DbError("SQL text is empty");
    last_ = last;
  }

  Translation Run() {
    // The connection would then wait for COPY data that never comes.
    if (t_[first_].IsWord("copy")) {
      for (size_t i = first_; i != kNone; i = next_[i]) {
        if (t_[i].IsWord("stdin") || t_[i].IsWord("stdout")) throw DbError("COPY from or to the client is not supported");
      }
    }
    Translation result;
    std::unordered_map<std::string, size_t> bind_numbers;  // name -> $n
    result.kind = Kind();
    RewriteLocks(&result);
    size_t remove_from = kNone, remove_to = kNone;
    if (result.kind == StatementKind::kDml) FindReturningInto(&result.returning_into, &remove_from, &remove_to);

    // RETURNING ... INTO goes inside a WITH that fails on a second row, so that the statement
    // undoes itself as Oracle's does (a final ';' would end up inside the parentheses).
    const bool into = remove_from != kNone;
    const size_t final_semicolon = into && t_[last_].Is(';') ? last_ : kNone;
    std::string& out = result.sql;
    if (into) out = "WITH talvex_into AS (";
    for (size_t i = 0; i < t_.size(); ++i) {
      if (remove_from != kNone && i >= remove_from && i <= remove_to) continue;
      if (i == final_semicolon) continue;
      if (const auto edit = edits_.find(i); edit != edits_.end()) {
        out += edit->second.text;
        if (edit->second.past > i) {
          i = edit->second.past - 1;
          continue;
        }
      }
      const Token& tok = t_[i];
      switch (tok.kind) {
        case Token::kBind: {
          std::string name = UpperAscii(tok.text.substr(1));
          const auto [it, added] = bind_numbers.try_emplace(name, result.binds.size() + 1);
          if (added) result.binds.push_back(std::move(name));
          out += '$';
          out += std::to_string(it->second);
          break;
        }
        case Token::kQuoted: {
          const size_t last = SequenceCall(i, &out);
          if (last != kNone) {
            i = last;
          } else {
            out += FoldQuoted(tok.text);
          }
          break;
        }
        case Token::kWord: i = Word(i, &out); break;
        default: out += tok.text; break;
      }
    }
    if (const auto edit = edits_.find(t_.size()); edit != edits_.end()) out += edit->second.text;
    if (into) {
      // On a line of its own: the text may end in a line comment.
      out += "\n) SELECT * FROM talvex_into WHERE (CASE WHEN (SELECT count(*) FROM talvex_into) > 1 THEN '";
      out += kTooManyReturnedRows;
      out += "' END)::integer IS NULL";
    }
    return result;
  }

 private:
  bool Significant(size_t i) const { return t_[i].kind != Token::kSpace && t_[i].kind != Token::kComment; }
  bool IsSymbolAt(size_t i, char c) const { return i != kNone && t_[i].Is(c); }
  bool IsWordAt(size_t i, std::string_view lower) const { return i != kNone && t_[i].IsWord(lower); }

  StatementKind Kind() const {
    const Token& w = t_[first_];
    if (w.IsWord("insert") || w.IsWord("update") || w.IsWord("delete") || w.IsWord("merge")) return StatementKind::kDml;
    if ((w.IsWord("select") || w.IsWord("with") || w.IsWord("values")) && ReadsOnly()) return StatementKind::kQuery;
    if (w.IsWord("begin") || w.IsWord("declare")) return StatementKind::kBlock;
    if (w.IsWord("commit") || w.IsWord("end") || w.IsWord("abort")) return StatementKind::kTransactionEnd;
    if (w.IsWord("savepoint")) return StatementKind::kSavepoint;
    if (w.IsWord("release")) return StatementKind::kSavepointRelease;
    if (w.IsWord("set") && IsWordAt(next_[first_], "transaction")) return StatementKind::kTransactionSetting;
    if (w.IsWord("rollback")) {
      size_t n = next_[first_];
      if (IsWordAt(n, "work") || IsWordAt(n, "transaction")) n = next_[n];
      return IsWordAt(n, "to") ? StatementKind::kSavepointRelease : StatementKind::kTransactionEnd;
    }
    return StatementKind::kStatement;
  }

  // No FOR UPDATE / FOR SHARE / FOR NO KEY UPDATE / FOR KEY SHARE, and no data-changing WITH.
  // (Functions called from a query cannot change data in Oracle either.)
  bool ReadsOnly() const {
    for (size_t i = first_; i != kNone; i = next_[i]) {
      const Token& t = t_[i];
      if (t.IsWord("insert") || t.IsWord("update") || t.IsWord("delete") || t.IsWord("merge")) return false;
      if (t.IsWord("for") && (IsWordAt(next_[i], "share") || IsWordAt(next_[i], "no") || IsWordAt(next_[i], "key"))) {
        return false;
      }
    }
    return true;
  }

  // Each LOCK statement: a LOCK word at a statement's start followed by a name (TABLE, ONLY or
  // the table's), never a variable's assignment in a block.
  void RewriteLocks(Translation* result) {
    for (size_t i = first_; i != kNone; i = next_[i]) {
      if (!t_[i].IsWord("lock") || !AtStatementStart(i)) continue;
      const size_t n = next_[i];
      if (n != kNone && (t_[n].kind == Token::kWord || t_[n].kind == Token::kQuoted)) i = RewriteLock(i, result);
    }
  }

  // LOCK [TABLE] names IN mode MODE [NOWAIT | WAIT n] from i: the mode Oracle's means, WAIT n
  // as lock_timeout around the statement alone (in a block written around it, else left to the
  // session: result->lock_wait_seconds). What the database would not parse is left to it. The
  // index of the statement's last token.
  size_t RewriteLock(size_t i, Translation* result) {
    size_t in = kNone, mode = kNone, end = kNone, last = i;
    for (size_t j = next_[i]; j != kNone && !t_[j].Is(';'); j = next_[j]) {
      if (in == kNone && t_[j].IsWord("in")) in = j;
      if (in != kNone && mode == kNone && t_[j].IsWord("mode")) mode = j;
      last = j;
      end = next_[j];
    }
    if (in == kNone) RefuseLock("a LOCK TABLE without IN ... MODE would lock the table against every read");
    if (mode == kNone || next_[in] == mode) return last;
    std::string words;
    for (size_t j = next_[in]; j != mode; j = next_[j]) words += (words.empty() ? "" : " ") + LowerAscii(t_[j].text);
    if (words == "access exclusive") RefuseLock("ACCESS EXCLUSIVE mode would lock the table against every read");
    if (words == "share update exclusive") {
      RefuseLock("SHARE UPDATE EXCLUSIVE mode would keep the database's own upkeep (vacuum, analyze) from the table");
    }
    if (words == "share update") edits_[next_[in]] = {mode, "ROW SHARE "};  // Oracle's old name for it
    const size_t wait = next_[mode];
    if (!IsWordAt(wait, "wait") || next_[wait] == kNone || t_[next_[wait]].kind != Token::kNumber) return last;
    const std::string_view number = t_[next_[wait]].text;
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return last;
    int seconds = 0;
    for (const char c : number) seconds = std::min(kMaxLockWaitSeconds, seconds * 10 + (c - '0'));
    // lock_timeout 0 waits for ever: WAIT 0 is NOWAIT.
    edits_[wait] = {next_[wait] + 1, seconds == 0 ? "NOWAIT" : ""};
    if (seconds == 0) return last;
    if (result->kind != StatementKind::kBlock) {
      result->lock_wait_seconds = seconds;
      return last;
    }
    Insert(i, "PERFORM " + LockWaitSet(seconds) + "; ");
    Insert(end == kNone ? t_.size() : end + 1, std::string(end == kNone ? ";" : "") + " PERFORM " + kLockWaitBack + ";");
    return last;
  }

  [[noreturn]] static void RefuseLock(const std::string& why) {
    throw OracleError(1737, std::string(kRefusedLockMode) + ": " + why);
  }

  // `text` written before token i, after what was put there before.
  void Insert(size_t i, const std::string& text) {
    const auto [edit, added] = edits_.try_emplace(i, Edit{i, text});
    if (!added) edit->second.text += text;
  }

  // RETURNING ... INTO :a, :b at the top level: the INTO list is removed and its names kept.
  void FindReturningInto(std::vector<std::string>* names, size_t* from, size_t* to) const {
    int depth = 0;
    bool returning = false;
    for (size_t i = first_; i != kNone; i = next_[i]) {
      if (t_[i].Is('(')) ++depth;
      if (t_[i].Is(')')) --depth;
      if (depth != 0) continue;
      if (t_[i].IsWord("returning")) returning = true;
      if (!returning || !t_[i].IsWord("into")) continue;
      size_t j = next_[i];
      std::vector<std::string> found;
      size_t last = kNone;
      while (j != kNone && t_[j].kind == Token::kBind) {
        found.push_back(UpperAscii(t_[j].text.substr(1)));
        last = j;
        j = next_[j];
        if (!IsSymbolAt(j, ',')) break;
        j = next_[j];
      }
      if (found.empty()) return;
      *names = std::move(found);
      *from = i;
      *to = last;
      return;
    }
  }

  // a.b.nextval / a.b.currval starting at i: writes nextval('a.b') and returns the index of the
  // last token consumed, or kNone when i does not start such a chain.
  size_t SequenceCall(size_t i, std::string* out) const {
    if (IsSymbolAt(prev_[i], '.')) return kNone;
    std::vector<size_t> parts{i};
    size_t j = i;
    while (IsSymbolAt(next_[j], '.') && next_[next_[j]] != kNone &&
           (t_[next_[next_[j]]].kind == Token::kWord || t_[next_[next_[j]]].kind == Token::kQuoted)) {
      j = next_[next_[j]];
      parts.push_back(j);
    }
    const bool next = t_[j].IsWord("nextval");
    if (parts.size() < 2 || !(next || t_[j].IsWord("currval")) || IsSymbolAt(next_[j], '(')) return kNone;
    std::string name;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
      if (k > 0) name += '.';
      const Token& p = t_[parts[k]];
      name += p.kind == Token::kQuoted ? FoldQuoted(p.text) : LowerAscii(p.text);
    }
    std::string literal;
    for (char c : name) {
      literal += c;
      if (c == '\'') literal += c;
    }
    *out += next ? "nextval('" : "currval('";
    *out += literal;
    *out += "')";
    return j;
  }

  size_t Word(size_t i, std::string* out) const {
    const Token& w = t_[i];
    // A listening session is sent every notification of its channels, which the server would
    // have to take in; and a notification goes to every session listening, whoever they serve.
    if ((w.IsWord("listen") || w.IsWord("notify")) && AtStatementStart(i)) {
      throw OracleError(1031, "ORA-01031: insufficient privileges: LISTEN and NOTIFY are not allowed");
    }
    const size_t sequence_end = SequenceCall(i, out);
    if (sequence_end != kNone) return sequence_end;

    const bool called = IsSymbolAt(next_[i], '(');
    if (!called && !IsSymbolAt(prev_[i], '.') && w.IsWord("sysdate")) {
      *out += w.text;
      *out += "()";
      return i;
    }
    if (!called && IsSymbolAt(prev_[i], '.') && IsWordAt(prev_[prev_[i]], "dbms_session") &&
        (w.IsWord("reinitialize") || w.IsWord("free_all_resources"))) {
      *out += w.text;
      *out += "()";
      return i;
    }
    if (w.IsWord("sys") && SysPackageMember(i)) return next_[i];  // drops "sys."
    if (w.text.find('#') != std::string_view::npos) {
      *out += '"';
      *out += LowerAscii(w.text);
      *out += '"';
      return i;
    }
    *out += w.text;
    if (w.IsWord("delete") && AtStatementStart(i) && next_[i] != kNone && !t_[next_[i]].IsWord("from")) {
      *out += " FROM";
    }
    return i;
  }

  // sys.package.member: Oracle's own packages are schemas of their own name here.
  bool SysPackageMember(size_t i) const {
    if (IsSymbolAt(prev_[i], '.') || !IsSymbolAt(next_[i], '.')) return false;
    const size_t package = next_[next_[i]];
    auto is_name = [&](size_t j) { return j != kNone && (t_[j].kind == Token::kWord || t_[j].kind == Token::kQuoted); };
    return is_name(package) && IsSymbolAt(next_[package], '.') && is_name(next_[next_[package]]);
  }

  bool AtStatementStart(size_t i) const {
    const size_t p = prev_[i];
    return p == kNone || t_[p].Is(';') || t_[p].IsWord("begin") || t_[p].IsWord("then") || t_[p].IsWord("else") ||
           t_[p].IsWord("loop");
  }

  // Tokens [from, past) written as `text` instead, by from; past == from: `text` before token
  // from (t_.size(): after the last).
  struct Edit {
    size_t past;
    std::string text;
  };
  const std::vector<Token>& t_;
  std::vector<size_t> prev_;  // previous significant token before each index
  std::vector<size_t> next_;  // next significant token after each index
  size_t first_ = 0;
  size_t last_ = 0;  // the last significant token
  std::map<size_t, Edit> edits_;
};

}  // namespace

std::string LockWaitSet(int seconds) {
  return "set_config('talvex.lock_timeout_before', current_setting('lock_timeout'), true), set_config('lock_timeout', '" +
         std::to_string(seconds) + "s', true)";
}

void CheckTextSize(std::string_view text, std::size_t bound, std::string_view what) {
  if (text.size() <= bound) return;
  throw DbError(std::string(what) + " of " + std::to_string(text.size()) + " bytes is longer than the " +
                std::to_string(bound) + " bytes the server reads");
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string IdentifierName(const Token& token) {
  if (token.kind != Token::kQuoted) return LowerAscii(token.text);
  const std::string folded = FoldQuoted(token.text);
  std::string name;
  for (size_t i = 1; i + 1 < folded.size(); ++i) {
    name += folded[i];
    if (folded[i] == '"') ++i;  // a doubled quote stands for one
  }
  return name;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Translation Translate(std::string_view sql, const SubstitutionLookup& substitution) {
  std::vector<Token> tokens = Lex(sql);
  std::string substituted;
  if (substitution && Substitute(sql, tokens, substitution, &substituted)) {
    tokens = Lex(substituted);
  }
  return Rewriter(tokens).Run();
}

std::string Substitute(std::string_view sql, const SubstitutionLookup& substitution) {
  std::string substituted;
  if (substitution && Substitute(sql, Lex(sql), substitution, &substituted)) return substituted;
  return std::string(sql);
}

}  // namespace talvex::db::internal

namespace talvex::db::internal {

std::optional<ProcedureName> CalledProcedure(std::string_view sql) {
  std::vector<Token> words;
  for (const Token& t : Lex(sql)) {
    if (t.kind == Token::kSpace || t.kind == Token::kComment) continue;
    if (t.Is('(') || t.Is(';')) break;
    words.push_back(t);
  }
  // CALL name, or CALL schema . name
  if (words.empty() || !words[0].IsWord("call")) return std::nullopt;
  if (words.size() == 2) return ProcedureName{"", IdentifierName(words[1])};
  if (words.size() == 4 && words[2].Is('.')) return ProcedureName{IdentifierName(words[1]), IdentifierName(words[3])};
  return std::nullopt;
}

}  // namespace talvex::db::internal
