#pragma once
// Private to the access layer: runs an anonymous PL/SQL block with binds.
//
// PostgreSQL's DO blocks take no parameters, so a block runs as a PL/pgSQL function in
// pg_temp with one parameter per bind: IN for the binds it only reads, INOUT for those it
// assigns (plsql_translate.h tells which), typed by the variables (integer, numeric, text,
// oracle.date, boolean, bytea, refcursor, the object's type). The function is created the first
// time a session runs the block with those bind types (about 2 ms) and then only called (about
// as dear as the statement itself; bench/db_bench). "#variable_conflict use_column" makes a
// column win over a variable of the same name inside SQL statements, as in Oracle; binds are
// $n and clash with nothing.
//
// A function created inside a transaction vanishes when the transaction rolls back; the entry
// then fails its call with "function ... does not exist", and the function is created again
// and the call repeated once (a failed call has done nothing).
//
// In a read-only transaction no function can be created: a block that has none yet runs as a
// DO block with the values written into its text, and its outputs come back through a
// transaction-local setting (a round trip more, and parsed each time).
//
// Ref cursors the block leaves in cursor variables are fetched whole in a second round trip,
// before anything else can run on the session (a commit would close them), and handed to the
// queries bound to those variables.
#include <string>
#include <vector>

#include "platform/db/bind_variable.h"
#include "platform/db/statement.h"

namespace talvex::db {
class Query;
class Session;
}  // namespace talvex::db

namespace talvex::db::internal {

// Runs the block `source` (substitution variables already in place) whose binds are `names`
// (upper-case, in order of appearance), `variables[i]` holding the variable of names[i].
// Takes the session's lock for the whole run. OracleError for database errors, DbError for a
// block the layer cannot translate or variables without their instance.
void RunBlock(Session& session, const std::string& source, const std::vector<std::string>& names,
              const std::vector<BindVariable*>& variables);

// The CREATE FUNCTION text RunBlock would make of the block (the prepare-only path of
// Query::Describe): the routines it calls looked up in the catalog, nothing created.
std::string BlockFunctionText(Session& session, const std::string& source, const std::vector<std::string>& names,
                              const std::vector<BindVariable*>& variables);

// Hands a query the rows of a fetched cursor (friend of Query).
struct QueryAccess {
  // Closes the query's paged cursor (a round trip on the query's session, taking its lock):
  // done before the block takes the session's lock, so that SetCursorRows needs none.
  static void CloseCursor(Query& query);
  static void SetCursorRows(Query& query, Outcome outcome);
};

}  // namespace talvex::db::internal
