// What runs in the owner's context is the owner's: a check of the catalog of a fresh clone of
// the template. It starts where PostgreSQL runs a routine as a table's owner, whoever caused
// it (a trigger, which a key's cascade fires as the owner; a constraint, a column default, an
// index expression, which maintenance and cascades evaluate as the owner; an event trigger),
// and at every routine of the owner's (the guards and their helpers), and follows each call:
// PL/pgSQL's through plpgsql_check's listing of what a routine calls (installed for the test
// alone), SQL-standard bodies' through pg_depend. It fails on a routine of the script editor's
// role it reaches, on a reached routine of the owner's without its pinned search path, whose
// calls it cannot list (a SQL body kept as text), or in which plpgsql_check finds a name its
// search path does not resolve (an unqualified name of the schema).
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_database.h"

namespace talvex::schema {
namespace {

using talvex::testing::TestDatabase;

// Each reached routine that breaks the rule, with the road that reaches it and why, one a
// line; empty when none does. Roads are followed without revisiting a routine on one road.
std::string OwnerContextFaults() {
  const std::string owner = talvex::testing::SchemaOwner();
  const std::string scripts = talvex::testing::ScriptRole();
  return R"SQL(
WITH RECURSIVE
roots(fn, relid, road) AS (
  SELECT t.tgfoid, t.tgrelid, pg_catalog.format('trigger %I on %s', t.tgname, t.tgrelid::regclass)
    FROM pg_catalog.pg_trigger t
  UNION ALL
  SELECT e.evtfoid, 0::oid, pg_catalog.format('event trigger %I', e.evtname)
    FROM pg_catalog.pg_event_trigger e
  UNION ALL
  SELECT d.refobjid, 0::oid, pg_catalog.format('constraint %I', k.conname)
    FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_constraint k ON k.oid = d.objid
   WHERE d.classid = 'pg_catalog.pg_constraint'::regclass AND d.refclassid = 'pg_catalog.pg_proc'::regclass
  UNION ALL
  SELECT d.refobjid, 0::oid, pg_catalog.format('default of %s.%I', a.adrelid::regclass, c.attname)
    FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_attrdef a ON a.oid = d.objid
         JOIN pg_catalog.pg_attribute c ON c.attrelid = a.adrelid AND c.attnum = a.adnum
   WHERE d.classid = 'pg_catalog.pg_attrdef'::regclass AND d.refclassid = 'pg_catalog.pg_proc'::regclass
  UNION ALL
  SELECT d.refobjid, 0::oid, pg_catalog.format('index %s', x.indexrelid::regclass)
    FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_index x ON x.indexrelid = d.objid
   WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.refclassid = 'pg_catalog.pg_proc'::regclass
  UNION ALL
  SELECT p.oid, 0::oid, pg_catalog.format('%s of the owner''s', p.oid::regprocedure)
    FROM pg_catalog.pg_proc p
   WHERE p.proowner = ')SQL" + owner + R"SQL('::regrole
     AND p.prorettype NOT IN ('pg_catalog.trigger'::regtype, 'pg_catalog.event_trigger'::regtype)
),
reach(fn, relid, road, seen) AS (
  SELECT fn, relid, road, ARRAY[fn] FROM roots
  UNION ALL
  SELECT callee, 0::oid, r.road || ' -> ' || callee::regprocedure::text, r.seen || callee
    FROM reach r JOIN pg_catalog.pg_proc p ON p.oid = r.fn
         JOIN pg_catalog.pg_language l ON l.oid = p.prolang
         CROSS JOIN LATERAL pg_catalog.unnest(CASE
           WHEN l.lanname = 'plpgsql' THEN
             (SELECT pg_catalog.array_agg(DISTINCT c.oid) FROM public.plpgsql_show_dependency_tb(r.fn, r.relid) c
               WHERE c.type IN ('FUNCTION', 'PROCEDURE'))
           ELSE
             (SELECT pg_catalog.array_agg(DISTINCT d.refobjid) FROM pg_catalog.pg_depend d
               WHERE d.classid = 'pg_catalog.pg_proc'::regclass AND d.objid = r.fn
                 AND d.refclassid = 'pg_catalog.pg_proc'::regclass)
         END) callee
   WHERE callee <> ALL (r.seen)
),
-- The schema's routines reached, once each with the first road found; pg_catalog's and the
-- superuser's (orafce, the package-state store) are no role's to replace.
reached AS (
  SELECT DISTINCT ON (r.fn) r.fn, r.relid, r.road, p.proowner, p.proconfig, p.prosqlbody, l.lanname
    FROM reach r JOIN pg_catalog.pg_proc p ON p.oid = r.fn
         JOIN pg_catalog.pg_language l ON l.oid = p.prolang
   WHERE p.pronamespace <> 'pg_catalog'::regnamespace
     AND p.proowner <> (SELECT d.datdba FROM pg_catalog.pg_database d WHERE d.datname = 'template1')
   ORDER BY r.fn, r.relid DESC, pg_catalog.length(r.road)
),
faults(line) AS (
  SELECT r.road || ': the script editor''s role owns it' FROM reached r
   WHERE r.proowner = ')SQL" + scripts + R"SQL('::regrole
  UNION ALL
  SELECT r.road || ': no search path of its own' FROM reached r
   WHERE NOT COALESCE('search_path=pg_catalog, pg_temp' = ANY (r.proconfig), false)
  UNION ALL
  SELECT r.road || ': a SQL body kept as text, whose calls no catalog lists' FROM reached r
   WHERE r.lanname = 'sql' AND r.prosqlbody IS NULL
  UNION ALL
  SELECT r.road || ': ' || c.message FROM reached r
         CROSS JOIN LATERAL public.plpgsql_check_function_tb(r.fn, r.relid) c
   WHERE r.lanname = 'plpgsql' AND c.level = 'error'
)
SELECT COALESCE(pg_catalog.string_agg(line, E'\n' ORDER BY line), '') FROM faults
)SQL";
}

class OwnerContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = new TestDatabase();
    database_->RunAsSuperuser("create extension plpgsql_check schema public");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }
  static std::string Run(const std::string& sql) { return database_->RunAsSuperuser(sql); }

  static TestDatabase* database_;
};

TestDatabase* OwnerContextTest::database_ = nullptr;

TEST_F(OwnerContextTest, NoRoutineTheScriptEditorMayReplaceRunsInTheOwnersContext) {
  EXPECT_EQ(Run(OwnerContextFaults()), "");
}

// The check finds what it is for: a routine a trigger calls given to the script editor's role,
// and a routine of the owner's that names a table without its schema.
TEST_F(OwnerContextTest, ARoutineOfTheScriptEditorsThatATriggerReachesIsFound) {
  Run("begin; alter function public.\"history_user$\"() owner to " +
      talvex::testing::ScriptRole() +
      "; create function public.count_vocabs$() returns bigint language plpgsql"
      " set search_path = pg_catalog, pg_temp as $$ begin return (select count(*) from vocabs); end $$;"
      " alter function public.count_vocabs$() owner to " + talvex::testing::SchemaOwner() + "; commit");
  const std::string faults = Run(OwnerContextFaults());
  Run("begin; alter function public.\"history_user$\"() owner to " + talvex::testing::SchemaOwner() +
      "; drop function public.count_vocabs$(); commit");
  EXPECT_NE(faults.find(" -> \"history_user$\"(): the script editor's role owns it"),
            std::string::npos)
      << faults;
  EXPECT_NE(faults.find("\"count_vocabs$\"() of the owner's: relation \"vocabs\" does not exist"),
            std::string::npos)
      << faults;
}

}  // namespace
}  // namespace talvex::schema
