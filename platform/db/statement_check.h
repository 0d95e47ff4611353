#pragma once
// Checks statements against the schema of a database without running them: the prepare-only
// path of Query::Describe over the entries of statement sets, and plpgsql_check (an extension
// the test cluster has; a database without it gets the statements' checks alone) over blocks
// and the schema's own PL/pgSQL functions. Each problem is one line naming what it is about.
#include <string>
#include <vector>

namespace talvex::db {

class Session;
class StatementSet;

// Every entry of `set`, once per run of its substitution variables' neutral texts: each
// placeholder declared (and not as a substitution), each declared variable in the text unless
// marked unused, the text prepared by the database; a block's function checked by plpgsql_check.
// Problems read "<set> / <entry>: <what>". REQUIRES: no transaction open on the session; it
// is left with none.
std::vector<std::string> CheckStatementSet(Session& session, const StatementSet& set);

// The database's own PL/pgSQL functions (extensions' aside) through plpgsql_check; trigger
// functions with a table that fires them. Problems read "<function>: line <n>: <message>".
// Nothing when the database lacks plpgsql_check.
std::vector<std::string> CheckSchemaFunctions(Session& session);

// Whether the database has the plpgsql_check extension.
bool HasPlpgsqlCheck(Session& session);

}  // namespace talvex::db
