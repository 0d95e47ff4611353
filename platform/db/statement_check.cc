/*
 * Checks statement sets and the schema's PL/pgSQL functions against a live database and returns
 * every finding as one text line instead of throwing. CheckStatementSet passes each entry to
 * CheckEntry. CheckEntry describes the entry once per substitution run and matches the
 * placeholders the database reports against the declared variables. When the entry is a block,
 * BlockProblems creates the block's function, collects plpgsql_check's errors through
 * PlpgsqlErrors and rolls the session back. CheckSchemaFunctions gives PlpgsqlErrors a catalogue
 * query of its own.
 */
#include "platform/db/statement_check.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/sql_translate.h"
#include "platform/db/statement_set.h"

namespace talvex::db {
namespace {

// plpgsql_check's errors (not its warnings) for the functions `functions` selects as columns
// "oid" and "relid" (the table of a trigger function, else 0).
constexpr char kPlpgsqlErrors[] =
    "select f.oid::regprocedure::text, t.lineno, t.message"
    "  from (&FUNCTIONS) f,"
    "       plpgsql_check_function_tb(f.oid::regprocedure, f.relid::regclass, fatal_errors => false,"
    "                                 other_warnings => false, extra_warnings => false) t"
    " where t.level = 'error'"
    " order by 1, 2";

std::vector<std::string> PlpgsqlErrors(Session& session, const std::string& functions, const std::string& prefix) {
  Query q(&session);
  q.SetSQL(kPlpgsqlErrors);
  q.DeclareSubstitution("FUNCTIONS");
  q.SetVariable("FUNCTIONS", functions);
  q.Execute();
  std::vector<std::string> problems;
  for (; !q.Eof(); q.Next()) {
    problems.push_back(prefix + (prefix.empty() ? q.Field(0).AsString() + ": " : "") + "line " +
                       q.Field(1).AsString() + ": " + q.Field(2).AsString());
  }
  return problems;
}

// The block's function made in a transaction rolled back at once, and checked there.
std::vector<std::string> BlockProblems(Session& session, const std::string& create, const std::string& prefix) {
  // Both paths roll back, so neither the temporary function nor an aborted transaction reaches the
  // next run or entry. A failure to create or check the function becomes a single problem.
  try {
    Query make(&session);
    make.SetSQL(create);
    make.Execute();
    // Only a function named talvex_block_check in this session's temporary schema is checked. If
    // `create` made none, the query finds no rows and no problems come back.
    std::vector<std::string> problems = PlpgsqlErrors(
        session,
        "select p.oid, 0 as relid from pg_proc p"
        " where p.proname = 'talvex_block_check' and p.pronamespace = pg_my_temp_schema()",
        prefix + "block ");
    session.Rollback();
    return problems;
  } catch (const std::exception& e) {
    session.Rollback();
    return {prefix + e.what()};
  }
}

// The texts each run gives the substitution variables: run i gives each its i-th neutral text
// (its last once it has no more, the empty text when it has none); one run at least.
std::vector<std::vector<std::pair<std::string, std::string>>> SubstitutionRuns(const StatementDef& def) {
  // count starts at 1, so an entry without neutral texts still gets one run. Example: A with
  // neutral {"x","y","z"} and B with {"1"} give three runs: (A=x,B=1), (A=y,B=1), (A=z,B=1).
  std::size_t count = 1;
  for (const StatementVariable& v : def.variables) count = std::max(count, v.neutral.size());
  std::vector<std::vector<std::pair<std::string, std::string>>> runs(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (const StatementVariable& v : def.variables) {
      if (v.type != otSubst) continue;
      runs[i].emplace_back(v.name, v.neutral.empty() ? "" : v.neutral[std::min(i, v.neutral.size() - 1)]);
    }
  }
  return runs;
}

// For the runs above this gives " (A = 'x', B = '1')". A run without substitutions gives "", so
// the prefix stays "set / entry: ".
std::string RunText(const std::vector<std::pair<std::string, std::string>>& run) {
  std::string text;
  for (const auto& [name, value] : run) text += (text.empty() ? " (" : ", ") + name + " = '" + value + "'";
  return text.empty() ? text : text + ")";
}

// Appends to `problems` and never clears it. `used` spans every run, so a variable counts as used
// if any run's text has it.
void CheckEntry(Session& session, const StatementSet& set, const StatementDef& def, std::vector<std::string>& problems) {
  const std::string entry = set.Name() + " / " + def.name;
  std::vector<std::string> used;  // upper-case placeholders over the runs the database read
  bool described = false;
  for (const auto& run : SubstitutionRuns(def)) {
    const std::string prefix = entry + RunText(run) + ": ";
    Query q(&session);
    Query::Description description;
    std::vector<ObjectValue> objects;
    // Each object's address goes to the query. Reserving for every variable means no later
    // emplace_back reallocates and leaves an earlier binding pointing at a moved element.
    objects.reserve(def.variables.size());
    try {
      def.DefineOn(q);
      for (const auto& [name, value] : run) q.SetVariable(name, value);
      for (const StatementVariable& v : def.variables) {
        if (v.object_type.empty()) continue;
        objects.emplace_back(session, v.object_type);
        q.BindObject(v.name, &objects.back());
      }
      description = q.Describe();
    } catch (const std::exception& e) {
      problems.push_back(prefix + e.what());
      session.Rollback();
      continue;
    }
    described = true;
    for (const std::string& bind : description.binds) {
      // A placeholder is reported if it has no declaration or is declared as a substitution. It is
      // still added to `used`.
      const int index = q.VariableIndex(bind);
      if (index < 0 || q.VariableType(bind) == otSubst) {
        problems.push_back(prefix + ":" + bind + " is not declared as a bind variable");
      }
      used.push_back(bind);
    }
    // plpgsql_check's presence is queried anew for each run that yields a block function.
    if (!description.block_function.empty() && HasPlpgsqlCheck(session)) {
      for (std::string& p : BlockProblems(session, description.block_function, prefix)) problems.push_back(std::move(p));
    }
  }
  // A text no run could read tells nothing of its variables: its own problem says enough.
  for (const StatementVariable& v : def.variables) {
    // Substitutions and variables marked unused are exempt. A missing variable is reported once,
    // without run text, even across several runs.
    if (!described || v.type == otSubst || v.unused) continue;
    // Both sides are compared in ASCII upper case: a declared "date_str" matches a placeholder
    // reported as DATE_STR.
    if (std::find(used.begin(), used.end(), internal::UpperAscii(v.name)) == used.end()) {
      problems.push_back(entry + ": variable " + v.name + " is declared but not in the text");
    }
  }
}

}  // namespace

// One catalogue query per call; the result is not cached.
bool HasPlpgsqlCheck(Session& session) {
  Query q(&session);
  q.SetSQL("select 1 from pg_extension where extname = 'plpgsql_check'");
  q.Execute();
  return !q.Eof();
}

std::vector<std::string> CheckStatementSet(Session& session, const StatementSet& set) {
  std::vector<std::string> problems;
  // Entries are checked in declaration order, and their problems follow that order.
  for (const StatementDef& def : set.Entries()) CheckEntry(session, set, def, problems);
  return problems;
}

// The query keeps plpgsql functions and procedures outside pg_* schemas and information_schema. It
// drops those an extension owns (pg_depend type 'e') and keeps a trigger function only if a
// trigger uses it. For a trigger function, relid is the smallest table oid among its triggers.
std::vector<std::string> CheckSchemaFunctions(Session& session) {
  if (!HasPlpgsqlCheck(session)) return {};
  return PlpgsqlErrors(
      session,
      "select p.oid, coalesce((select min(g.tgrelid) from pg_trigger g where g.tgfoid = p.oid), 0) as relid"
      "  from pg_proc p join pg_language l on l.oid = p.prolang"
      "  join pg_namespace n on n.oid = p.pronamespace"
      " where l.lanname = 'plpgsql' and p.prokind in ('f', 'p')"
      "   and n.nspname not like 'pg\\_%' and n.nspname <> 'information_schema'"
      "   and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass"
      "                      and d.objid = p.oid and d.deptype = 'e')"
      "   and (p.prorettype <> 'trigger'::regtype"
      "        or exists (select 1 from pg_trigger g where g.tgfoid = p.oid))",
      "");
}

}  // namespace talvex::db
