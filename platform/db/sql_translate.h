#pragma once
// Private to the access layer: turns a statement written for Oracle into the text sent to
// PostgreSQL. Substitution variables are replaced first; then, on tokens (never inside literals,
// comments or quoted identifiers):
//   seq.nextval / seq.currval        -> nextval('seq') / currval('seq')
//   bare sysdate                      -> sysdate()
//   dbms_session.reinitialize         -> dbms_session.reinitialize()   (package constants)
//   sys.package.member                -> package.member
//   "ALL_UPPER" quoted identifiers    -> "all_upper" (what the unquoted name means)
//   identifiers holding '#'           -> "quoted#lower"
//   DELETE t WHERE                    -> DELETE FROM t WHERE
//   RETURNING a, b INTO :a, :b        -> WITH talvex_into AS (... RETURNING a, b) SELECT ...
//                                        (the names become out binds; a second returned row
//                                        fails the statement with kTooManyReturnedRows inside
//                                        an error of the database, SQLSTATE 22P02)
//   :NAME                             -> $n, one number per distinct (case-insensitive) name
//   LOCK TABLE t IN mode MODE [NOWAIT | WAIT n], at a statement's start (a block's too): the
//                                        mode that blocks what Oracle's blocks (SHARE UPDATE is
//                                        ROW SHARE), WAIT 0 as NOWAIT, WAIT n as a lock_timeout
//                                        of n seconds for that statement alone; no mode, ACCESS
//                                        EXCLUSIVE and SHARE UPDATE EXCLUSIVE refused
//                                        (kRefusedLockMode): each would keep other sessions
//                                        from the table, the first two from reading it
//
// LISTEN and NOTIFY at the start of a statement (of a block's too) are refused: OracleError
// ORA-01031.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::db::internal {

enum class StatementKind {
  kQuery,             // a SELECT that reads only (no locking clause, no data-changing WITH)
  kStatement,         // anything else the layer runs inside the transaction
  kDml,               // INSERT, UPDATE, DELETE, MERGE
  kBlock,             // BEGIN ... END; / DECLARE ...: an anonymous PL/SQL block
  kTransactionEnd,    // COMMIT, ROLLBACK
  kSavepoint,         // SAVEPOINT x
  kSavepointRelease,  // ROLLBACK TO x, RELEASE x
  kTransactionSetting,  // SET TRANSACTION ...: never inside a savepoint, whose end undoes it
  kClientQuery,       // never from Translate: a query a client sent, run read-only and undone
};

// Oracle's error for RETURNING ... INTO over more than one row.
inline constexpr char kTooManyReturnedRows[] = "ORA-01422: exact fetch returns more than requested number of rows";
// Oracle's error for a lock mode it does not know, which a LOCK TABLE without one, or in a mode
// that would keep others from the table, gets too (an OracleError of number 1737, the reason
// after it).
inline constexpr char kRefusedLockMode[] = "ORA-01737: valid modes: [ROW] SHARE, [[SHARE] ROW] EXCLUSIVE, SHARE UPDATE";

// What goes around a LOCK TABLE ... WAIT n (n seconds), as a SELECT's list or a PERFORM's:
// lock_timeout set for it alone, then given back the value it had, both local to the
// transaction (so a failure's rollback to the statement's savepoint takes them back too).
std::string LockWaitSet(int seconds);
inline constexpr char kLockWaitBack[] =
    "set_config('lock_timeout', current_setting('talvex.lock_timeout_before'), true)";

struct Translation {
  std::string sql;
  std::vector<std::string> binds;           // upper-case names; $n is binds[n - 1]
  std::vector<std::string> returning_into;  // upper-case names of RETURNING ... INTO, in order
  StatementKind kind = StatementKind::kStatement;
  // A LOCK TABLE ... WAIT n outside a block: n, which the session sends as lock_timeout
  // around it (LockWaitBefore, kLockWaitAfter); -1 for none. Inside a block those statements
  // are written around it.
  int lock_wait_seconds = -1;
};

// Gives the text of a substitution variable (upper-case name), or nothing when the name is not
// one; a NULL value is the empty text.
using SubstitutionLookup = std::function<std::optional<std::string>(const std::string& upper_name)>;

// DbError when `text` holds more than `bound` bytes: "<what> of N bytes is longer than the M
// bytes ...".
void CheckTextSize(std::string_view text, std::size_t bound, std::string_view what);

// Throws DbError for an empty statement or malformed text (unterminated literal, comment or
// quoted identifier), or for a text that its substitution variables make longer than
// kMaxStatementBytes (text_bounds.h); OracleError 1737 for a refused LOCK TABLE.
Translation Translate(std::string_view sql, const SubstitutionLookup& substitution);

// The text with its substitution variables replaced and nothing else changed.
std::string Substitute(std::string_view sql, const SubstitutionLookup& substitution);

// The procedure a CALL statement calls: its schema (empty when the name has none) and name, as
// the database folds them; nothing for another statement.
struct ProcedureName {
  std::string schema;
  std::string name;
};
std::optional<ProcedureName> CalledProcedure(std::string_view sql);

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);

struct Token;
// The name the database sees in a word or quoted identifier token: unquoted names fold to lower
// case, and so do quoted ones written all in upper case ("DOCUMENTS" means DOCUMENTS, which
// Oracle folds to upper case and the database to lower case).
std::string IdentifierName(const Token& token);
// The name in double quotes, quotes inside doubled: safe to put into SQL text.
std::string QuoteIdentifier(std::string_view name);

}  // namespace talvex::db::internal
