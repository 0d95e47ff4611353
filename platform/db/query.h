#pragma once
// Query: one SQL statement with named variables, run on a session, and its result rows.
//
//   Query q(&session);
//   q.SetSQL("select name from vocabs where vocab_id = :ID");
//   q.DeclareVariable("ID", otInteger);
//   q.SetVariable("ID", 42);
//   q.Execute();
//   for (; !q.Eof(); q.Next()) use(q.Field("NAME").AsString());
//
// Variables: ":NAME" in the text (names may hold '$' and '#', are case-insensitive and may
// appear several times) binds a declared variable; a substitution variable (otSubst) instead
// puts its value's text in place of ":NAME" or "&NAME" before the statement runs (NULL gives
// the empty text). The empty text binds as NULL, as in Oracle. After Execute, the variables
// of "RETURNING ... INTO :a, :b" hold the returned values. CLOB and BLOB variables hold the
// whole text or byte string (there are no LOB locators: write a LOB by binding its value in
// the INSERT or UPDATE).
//
// A text that starts with BEGIN or DECLARE is an anonymous PL/SQL block (see plsql_block.h for
// what it may hold): the variables it assigns (":x := ...", "INTO :x", OUT and IN OUT
// arguments of a procedure) hold their new values after Execute. Object variables (otObject)
// bind an ObjectValue, cursor variables (otCursor, blocks only) a Query that receives the rows
// of the ref cursor the block leaves in the variable: all of them, fetched at once, so they stay
// readable after a commit. Executing such a cursor query again starts at its first row again.
//
// Results are fetched whole at Execute, so they stay readable across a commit or any other
// statement of the session, within the bounds of result_bounds.h (past them Execute throws
// OracleError ORA-04030, the statement cancelled and undone); in paged mode (SetPageSize) a page at a time from a cursor that
// survives commits and rollbacks too. Field names are upper-case; lookups by name ignore case.
//
// Texts are bounded before they are read (text_bounds.h): past a bound, Execute, Prepare and
// Describe fail with DbError and send nothing.
//
// A query belongs to one thread at a time; its session serialises the round trips.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_type.h"
#include "platform/db/text_bounds.h"
#include "platform/db/value.h"

namespace talvex::db {

class Session;
class ObjectValue;
struct StatementDef;

namespace internal {
struct QueryAccess;
}

class Query {
 public:
  explicit Query(Session* session = nullptr);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Re-points the query at another session (closing its result).
  void SetSession(Session* session);
  Session* GetSession() const;

  // Becomes the statement `def` (its text, its variables declared without values), which must
  // outlive the query, as the entries of the program's statement sets do. Taken at the first
  // use, as is the rest of the query's state: an object holds a hundred statements and runs a
  // few, and a client that left keeps its objects a while.
  void Define(const StatementDef& def);

  // The SQL text. Changing it closes the result and keeps the variables.
  void SetSQL(std::string sql);
  // Appends one line to the text.
  void AddSQL(std::string_view line);
  const std::string& SQL() const;

  // Declares a variable; an existing one of the same name is replaced (its value is lost).
  // Types: otSubst, otInteger, otFloat, otNumber, otString, otLong, otChar, otCString, otDate,
  // otCLOB, otBLOB, otBoolean, otObject, otCursor. DbError: "You cannot declare a variable with
  // an empty name", "Unsupported variable type".
  void DeclareVariable(std::string_view name, DataType type);
  void DeclareSubstitution(std::string_view name) { DeclareVariable(name, otSubst); }
  void DeleteVariables();
  int VariableCount() const;
  std::string VariableName(int index) const;  // upper-case
  // Index of a variable, or -1.
  int VariableIndex(std::string_view name) const;
  DataType VariableType(std::string_view name) const;

  // Sets a variable, converting the value to its type (DbError when that makes no sense, or
  // for an unknown name).
  void SetVariable(std::string_view name, const Value& value);
  // A variable's value (NULL when never set); DbError for an unknown name.
  Value GetVariable(std::string_view name) const;

  // Binds the caller's instance to an otObject variable, or the query that receives a cursor
  // to an otCursor variable; both must outlive the Execute calls that use them. DbError for a
  // variable of another type. Object and cursor variables take no SetVariable.
  void BindObject(std::string_view name, ObjectValue* object);
  void BindCursor(std::string_view name, Query* cursor);

  // Read-only mode, for statement texts a client sends: Execute runs the text as exactly one
  // query that cannot write, and leaves the session's transaction as it found it (its pending
  // work untouched, no transaction opened, nothing the query did kept). DbError for a text that
  // is not one SELECT, WITH, VALUES or TABLE statement (a second statement, a command);
  // OracleError ORA-01456 for a write, also one inside a called function or a data-changing
  // WITH. Off by default; changing it closes the result.
  void SetReadOnly(bool on);
  bool ReadOnly() const;

  // Paged mode, for large results read a part at a time. With `rows` > 0, Execute of a query
  // (a SELECT that reads only, not in read-only mode) declares a cursor on the server and
  // fetches its first `rows` rows; once Next has passed the last row fetched, the next Eof,
  // Next or Field fetches the next `rows` (one round trip: they may then throw OracleError; a
  // caller that stops after a page's last row fetches no more). The cursor survives the
  // session's commits and rollbacks (README.md, "Paged mode", tells what it sees and what that
  // costs); it is closed on the server when its last row has been fetched, by Close, SetSQL,
  // the next Execute, SetSession, the query's destructor and the session's log-off (a fetch
  // then throws ORA-01012). 0, the default, reads the whole result at Execute; other
  // statements run so whatever the page size. RowsProcessed counts the rows fetched so far.
  // DbError for rows < 0. Changing it closes the result.
  void SetPageSize(int rows);
  int PageSize() const;

  // Runs the statement. OracleError for database errors (ORA-01008 when the text uses a
  // variable that is not declared); DbError for malformed text or a session not logged on.
  void Execute();

  // The prepare-only path, for checking statements against a schema without running them:
  // the text is translated as Execute translates it (with the substitution values set), and
  // - a query or change is prepared and described by the database with the parameter types
  //   Execute would send (OracleError when it refuses: an unknown table, column or function,
  //   types that do not fit);
  // - SET TRANSACTION runs inside a transaction rolled back at once;
  // - CALL has its procedure looked up in the catalog (OracleError ORA-06550 when none);
  // - a block is compiled into the function Execute would create (its routines looked up in
  //   the catalog), whose CREATE text comes back for the caller to check (none when a bind is
  //   not declared); nothing is created.
  // Nothing is run and nothing changes. DbError when the session has a transaction open.
  // Prepares the statement on its session now, as the session would at its second run, so
  // that its first run is already prepared (a session made ready before a client takes it).
  // Queries and changes only; other statements are left alone. Nothing runs. DbError when the
  // session has a transaction open; OracleError when the database refuses the text.
  void Prepare();

  struct Description {
    std::vector<std::string> binds;  // the placeholders, upper-case, RETURNING ... INTO's too
    std::string block_function;      // a block's CREATE FUNCTION text, else empty
  };
  Description Describe();
  // Drops the result (and closes a paged query's cursor; errors of that are swallowed: the
  // cursor goes with the connection at the latest).
  void Close();
  // Back to what the query was before its first use, for an owner whose client has left (its
  // objects wait a while before they go): a query that is still its statement entry (Define,
  // and no text, declaration or bound instance of the owner's since) drops its state: result,
  // variables' values, translation, read-only and page size; its session, entry and tag stay.
  // Any other query only closes its result.
  void Forget();
  // True when a result is held (after an Execute that returned rows, until Close).
  bool Active() const;

  // In paged mode both may fetch the next page (see SetPageSize).
  bool Eof() const;
  void Next();
  // Number of rows the last Execute touched (inserted, updated, deleted or fetched).
  std::int64_t RowsProcessed() const;

  int FieldCount() const;
  std::string FieldName(int index) const;
  // Index of a field by name, ignoring case, or -1.
  int FieldIndex(std::string_view name) const;
  DataType FieldType(int index) const;
  // The table column a field reads, for writing rows back (FieldSource, data_type.h).
  FieldSource FieldSourceOf(int index) const;
  // The width in bytes of a field of a fixed-size database type (4 or 8 for an otInteger
  // field: a 64-bit one may hold more than 32 bits), -1 for a variable-size type.
  int FieldSize(int index) const;
  // Values of the current row; DbError for an unknown field or when there is no current row.
  Value Field(int index) const;
  Value Field(std::string_view name) const;
  // The bytes of the field's value as the database sent it (its text), 0 for NULL: what a copy
  // of it holds.
  std::size_t FieldBytes(int index) const;
  bool FieldIsNull(int index) const;
  bool FieldIsNull(std::string_view name) const;

  // A number for the owner's bookkeeping; the query does not use it.
  int Tag() const;
  void SetTag(int tag);

 private:
  friend struct internal::QueryAccess;
  struct State;
  // The state, made at the first use that needs more than the session and the definition.
  State& S() const;
  // Until then the query is only these two. def_ stays while the query is its entry, for
  // Forget to go back to it.
  Session* session_ = nullptr;
  const StatementDef* def_ = nullptr;
  mutable std::unique_ptr<State> s_;
  int tag_ = 0;  // set on every statement of a pool, used or not
};

}  // namespace talvex::db
