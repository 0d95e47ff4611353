// The locks' rights as the catalog of a fresh clone of the template shows them: PostgreSQL's
// advisory lock functions (every form) are the schema owner's alone; the report job worker's
// lock routines are the guard's role's alone; the user-lock package's routines that take and
// release locks run with the owner's rights and a pinned search path; the bound on a session's
// temporary relations fires for every role's commands; the owner's routines that client SQL may
// call hold nothing for its transaction.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_database.h"

namespace talvex::schema {
namespace {

using talvex::testing::TestDatabase;

class LockRightsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = new TestDatabase(); }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }
  static std::string Run(const std::string& sql) { return database_->RunAsSuperuser(sql); }
  // The routines of `routines` (a query's oids) that `role` may execute, one a line in order.
  static std::string Executable(const std::string& role, const std::string& routines) {
    return Run("select coalesce(string_agg(p.oid::regprocedure::text, E'\\n' order by p.oid::regprocedure::text), '')"
               " from pg_proc p where p.oid in (" + routines + ")"
               " and has_function_privilege('" + role + "', p.oid, 'EXECUTE')");
  }

  static TestDatabase* database_;
};

TestDatabase* LockRightsTest::database_ = nullptr;

constexpr char kAdvisory[] =
    "select oid from pg_proc where pronamespace = 'pg_catalog'::regnamespace"
    " and proname ~ '^pg_(try_)?advisory_'";
constexpr char kJobLocks[] =
    "select oid from pg_proc where oid in ('take_report_job_locks(integer, integer)'::regprocedure,"
    " 'release_report_job_locks(integer, integer)'::regprocedure, 'recover_report_jobs()'::regprocedure)";

TEST_F(LockRightsTest, AdvisoryLocksAreTheOwnersAndTheJobLocksTheGuards) {
  // Every form: session and transaction level, shared, try, the unlocks and unlock_all.
  EXPECT_EQ(Run(std::string("select count(*) from (") + kAdvisory + ") a"), "21");
  for (const std::string& role : {talvex::testing::ServerRole(), talvex::testing::GuardRole(),
                                 talvex::testing::ScriptRole(), std::string("public")}) {
    EXPECT_EQ(Executable(role, kAdvisory), "") << role;
  }
  EXPECT_EQ(Run(std::string("select count(*) from (") + kAdvisory + ") a where has_function_privilege('" +
                talvex::testing::SchemaOwner() + "', oid, 'EXECUTE')"),
            "21");

  EXPECT_EQ(Executable(talvex::testing::ServerRole(), kJobLocks), "");
  EXPECT_EQ(Executable(talvex::testing::ScriptRole(), kJobLocks), "");
  EXPECT_EQ(Executable("public", kJobLocks), "");
  EXPECT_EQ(Executable(talvex::testing::GuardRole(), kJobLocks),
            "recover_report_jobs()\n"
            "release_report_job_locks(integer,integer)\n"
            "take_report_job_locks(integer,integer)");
}

TEST_F(LockRightsTest, TheUserLockPackageTakesLocksWithTheOwnersRightsAndAPinnedPath) {
  // Those that take or release a lock; each the owner's, with its rights, its path pinned.
  EXPECT_EQ(Run("select string_agg(p.proname || ':' || p.prosecdef || ':' || pg_get_userbyid(p.proowner)"
                " || ':' || array_to_string(p.proconfig, ','), ' ' order by p.proname)"
                " from pg_proc p where p.pronamespace = 'dbms_lock'::regnamespace and p.prosecdef"),
            "release:true:" + talvex::testing::SchemaOwner() + ":search_path=pg_catalog, pg_temp " +
                "release_transaction_locks$:true:" + talvex::testing::SchemaOwner() +
                ":search_path=pg_catalog, pg_temp " + "request:true:" + talvex::testing::SchemaOwner() +
                ":search_path=pg_catalog, pg_temp");
  // The server's role calls them.
  EXPECT_EQ(Executable(talvex::testing::ServerRole(),
                       "select oid from pg_proc where pronamespace = 'dbms_lock'::regnamespace and prosecdef"),
            "dbms_lock.\"release_transaction_locks$\"(integer[])\n"
            "dbms_lock.release(numeric)\n"
            "dbms_lock.request(numeric,numeric,numeric,boolean)");
}

// What client SQL (on the server's role) may call that runs with its owner's rights, each read
// for what it locks on the caller's behalf until the caller's transaction ends: the session
// labels' writer and sweep refuse a caller without its session's registration key before they
// lock a row; the user locks are the package's own key space, within its bound; the card's
// password trigger fires for no write the role may make. The kinds' views, whose maker drops
// them (an exclusive lock that stops every read), are the guard's to make. A new routine here
// is read so before it joins the list.
TEST_F(LockRightsTest, TheOwnersRoutinesClientSqlMayCallHoldNothingForItsTransaction) {
  EXPECT_EQ(Executable(talvex::testing::ServerRole(),
                       "select p.oid from pg_proc p where p.prosecdef and has_schema_privilege('" +
                           talvex::testing::ServerRole() + "', p.pronamespace, 'USAGE')"),
            "compat.forget_ended_labels(text)\n"
            "compat.set_session_label(integer,timestamp with time zone,text,text,text)\n"
            "contact_password_apart()\n"
            "dbms_lock.\"release_transaction_locks$\"(integer[])\n"
            "dbms_lock.release(numeric)\n"
            "dbms_lock.request(numeric,numeric,numeric,boolean)");
  EXPECT_EQ(Executable(talvex::testing::GuardRole(),
                       "select 'documents.docf_make_kind_view(integer)'::regprocedure::oid"),
            "documents.docf_make_kind_view(integer)");
  EXPECT_EQ(Run("select has_column_privilege('" + talvex::testing::ServerRole() +
                   "', 'contacts', 'password', 'UPDATE') or has_table_privilege('" +
                   talvex::testing::ServerRole() + "', 'contacts', 'INSERT')"),
            "f");
}

TEST_F(LockRightsTest, TheBoundOnTemporaryRelationsFiresForEveryRole) {
  EXPECT_EQ(Run("select evtevent || ':' || evtenabled::text || ':' || evtfoid::regproc::text"
                " from pg_event_trigger where evtname = 'bound_temp_relations'"),
            "ddl_command_end:O:compat.\"bound_temp_relations$\"");
}

}  // namespace
}  // namespace talvex::schema
