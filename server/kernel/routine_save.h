#pragma once
// The script editor's save: an administrator's definition of a routine, run as one statement
// by PostgreSQL's own parser with no more rights than that statement needs.
#include <cstdint>
#include <string>

#include "platform/db/session.h"

namespace talvex::kernel {

// Runs `content` on `guard` (a guard session, no transaction open) in a transaction that the
// caller commits: only for a `caller` whose card holds the administrators' role (847) as stored
// now, and only for a text that starts as CREATE OR REPLACE FUNCTION or PROCEDURE. The text
// goes alone and untranslated (db::RunVerbatim, which refuses a second statement) under the
// script editor's role (SET LOCAL ROLE: the one role the guard's role is a member of, which
// owns the routines the administrators may replace and may create routines in their schemas,
// schema/rights/050_script_role.sql); so PostgreSQL refuses a text that replaces a guard, a
// routine that runs in the owner's context (a trigger's and what it calls) or makes anything
// else. Before the commit the result is checked: the tag CREATE FUNCTION or CREATE PROCEDURE,
// and exactly one routine written by the transaction, that role's, not SECURITY DEFINER, with
// no role or search path among its settings; no trigger's routine (a key's cascade runs it as
// the table's owner); not, where the sessions' search path looks (public), of a name that
// pg_catalog or orafce define, whatever its argument types (it would take the built-in's calls
// in every user's statements); and not of the name of a routine of another role's in its
// schema (the owner's, which run in its context, or the superuser's), whose calls a better
// match could take. Anything else throws OracleError (ORA-20041 for a refusal of ours) with
// the transaction left for the caller to roll back.
void SaveRoutineDefinition(db::Session& guard, int32_t caller, const std::string& content);

}  // namespace talvex::kernel
