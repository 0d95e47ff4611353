#include "server/kernel/routine_save.h"

#include <regex>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "platform/db/verbatim_statement.h"

namespace talvex::kernel {
namespace {

// The guard session runs no text but the server's own: its search path holds no object of a
// client's, and every name here is qualified all the same.
const db::StatementSet kRoutineSave("routine save", {
    {"CallerIsAdministrator",
     "select count(*) from public.contacts c where c.ct_item_id = :CALLER and c.user_role = 847",
     {{"CALLER", db::otInteger}}},
    // The roles the guard's role may take: the script editor's alone.
    {"ScriptRoles",
     "select r.rolname, pg_catalog.quote_ident(r.rolname) from pg_catalog.pg_auth_members m"
     " join pg_catalog.pg_roles r on r.oid = m.roleid"
     " where m.member = (select u.oid from pg_catalog.pg_roles u where u.rolname = session_user)",
     {}},
    // The routine rows this transaction wrote (their xmin is its id), each with what decides
    // whether it may stay: whether it is sound (the script editor's role's, running with its
    // caller's rights, with no role or search path of its own); whether it is a trigger's,
    // which a key's cascade runs as the table's owner; whether it sits where every session's
    // search path looks (the guard's session has the sessions' path) under a name that
    // pg_catalog or orafce (its members in public and oracle) define, so that it would take
    // the built-in's calls; and whether a routine of another role's (the owner's, which run in
    // its context, or the superuser's) has its name in its schema, whose calls it could take.
    {"WrittenRoutines",
     "select p.proowner = (select r.oid from pg_catalog.pg_roles r where r.rolname = :ROLE)"
     " and not p.prosecdef and not exists (select 1 from pg_catalog.unnest(p.proconfig) s(setting)"
     " where s.setting ~* '^(role|session_authorization|search_path)='),"
     " p.prorettype in ('pg_catalog.trigger'::pg_catalog.regtype, 'pg_catalog.event_trigger'::pg_catalog.regtype),"
     " n.nspname = any (pg_catalog.current_schemas(false)) and exists (select 1 from pg_catalog.pg_proc q"
     " where q.proname = p.proname and (q.pronamespace = 'pg_catalog'::pg_catalog.regnamespace"
     " or (q.pronamespace in (select o.oid from pg_catalog.pg_namespace o where o.nspname in ('public', 'oracle'))"
     " and exists (select 1 from pg_catalog.pg_depend d join pg_catalog.pg_extension e on e.oid = d.refobjid"
     " where d.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass and d.objid = q.oid and d.deptype = 'e'"
     " and e.extname = 'orafce')))),"
     " exists (select 1 from pg_catalog.pg_proc q where q.proname = p.proname"
     " and q.pronamespace = p.pronamespace and q.proowner <> p.proowner)"
     " from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace"
     " where p.xmin = (pg_catalog.pg_current_xact_id()::text::bigint % 4294967296)::text::xid",
     {{"ROLE", db::otString}}},
});

[[noreturn]] void Refuse(const std::string& why) { throw db::OracleError(20041, "ORA-20041: " + why); }

bool DefinesRoutine(const std::string& content) {
  static const std::regex kStart(R"(^\s*create\s+or\s+replace\s+(function|procedure)\s)",
                                 std::regex::icase | std::regex::ECMAScript);
  return std::regex_search(content, kStart, std::regex_constants::match_continuous);
}

int64_t Count(db::Query& q, int field = 0) { return q.Field(field).AsInteger(); }

bool Flag(db::Query& q, int field) { return q.Field(field).AsBoolean(); }

}  // namespace

void SaveRoutineDefinition(db::Session& guard, int32_t caller, const std::string& content) {
  if (!DefinesRoutine(content)) Refuse("the text is no CREATE OR REPLACE FUNCTION or PROCEDURE statement");
  db::Query q(&guard);
  kRoutineSave.Define(q, "CallerIsAdministrator");
  q.SetVariable("CALLER", caller);
  q.Execute();
  if (Count(q) == 0) Refuse("only the administrators replace the schema's routines");

  kRoutineSave.Define(q, "ScriptRoles");
  q.Execute();
  if (q.Eof()) Refuse("the guard's role takes no script editor's role");
  const std::string role = q.Field(0).AsString();
  const std::string quoted = q.Field(1).AsString();
  q.Next();
  if (!q.Eof()) Refuse("the guard's role takes more roles than the script editor's");
  q.Close();

  db::RunVerbatim(guard, "SET LOCAL ROLE " + quoted);
  const std::string tag = db::RunVerbatim(guard, content);
  db::RunVerbatim(guard, "RESET ROLE");
  if (tag != "CREATE FUNCTION" && tag != "CREATE PROCEDURE") {
    Refuse("the text is no CREATE OR REPLACE FUNCTION or PROCEDURE statement");
  }
  kRoutineSave.Define(q, "WrittenRoutines");
  q.SetVariable("ROLE", role);
  q.Execute();
  bool sound = false, triggers = false, builtin_name = false, owners_name = false;
  if (!q.Eof()) {
    sound = Flag(q, 0);
    triggers = Flag(q, 1);
    builtin_name = Flag(q, 2);
    owners_name = Flag(q, 3);
    q.Next();
    sound = sound && q.Eof();
  }
  q.Close();
  if (!sound) {
    Refuse("the text must make one routine that runs with its caller's rights and sets no role"
           " or search path");
  }
  if (triggers) Refuse("a trigger's routine runs with its table's owner's rights: the schema's alone");
  if (builtin_name) {
    Refuse("a routine of a built-in's name where every session looks for it would take the"
           " built-in's calls in every user's statements");
  }
  if (owners_name) {
    Refuse("a routine of that name runs in the owner's context or is the superuser's: another of"
           " its name could take its calls");
  }
}

}  // namespace talvex::kernel
