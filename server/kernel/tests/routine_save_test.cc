// The script editor's save over IIOP: an administrator's text runs as exactly one statement as
// PostgreSQL parses it, under a role that owns only the routines it may replace, and is kept
// only when it made one such routine. Texts that hide a second statement behind quoting the
// server once misread are refused whole, with nothing changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_database.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;

constexpr int32_t kFailure = -201;

class RoutineSaveTest : public testing::LoggedInTest {
 protected:
  int32_t Save(const std::string& text) {
    int32_t res = 1;
    kernel_->Call<&IKernel::DocUpdateScriptSource>(text, res);
    return res;
  }
  // What a hidden statement of the cases below would change.
  static std::string Guarded() {
    return Run("select has_function_privilege('" + talvex::testing::ServerRole() +
               "', 'login_password_matches(integer, text, text)', 'execute')::text || '|' ||"
               " coalesce(obj_description('vocabs'::regclass, 'pg_class'), '') || '|' ||"
               " (select count(*) from pg_proc where proname like 'hidden%')");
  }
};

TEST_F(RoutineSaveTest, TextsHidingASecondStatementAreRefusedWhole) {
  const std::string grant = "; grant execute on function login_password_matches(integer, text, text) to " +
                            talvex::testing::ServerRole() + "; --";
  const std::string before = Guarded();
  ASSERT_TRUE(before.starts_with("false|")) << before;
  const std::vector<std::string> texts = {
      // A typed literal of one backslash, which a scanner took for an E-string.
      R"(create or replace function public.hidden_a(x name default name'\') returns int)"
      R"( language sql as $f$ select 1 $f$)" + grant + "'",
      // An identifier with dollars, which a scanner took for a dollar quote.
      R"(create or replace function hidden_f$t$(x int) returns int language sql as 'select 1')" + grant + "$t$",
      R"(create or replace function hidden_c(x name default name'\') returns int language sql)"
      R"( as 'select 1'; comment on table vocabs is 'hidden'; --')",
      // More of PostgreSQL's quoting: E-strings, tagged dollar quotes, nested comments, U&
      // identifiers, and a statement after the last line.
      R"(create or replace function hidden_e(x text default E'\'; ') returns int language sql)"
      R"( as 'select 1')" + grant,
      "create or replace function hidden_d() returns int language sql as $body$ select length($$;$$)"
      " $body$" + grant,
      "create or replace function hidden_n() returns int /* a /* nested */ comment; */ language sql"
      " as 'select 1'" + grant,
      R"(create or replace function U&"hidden\0075"() returns int language sql as 'select 1')" + grant,
      "create or replace function hidden_l() returns int language sql as 'select 1';\n"
      "comment on table vocabs is 'hidden'",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Save(text), kFailure);
    EXPECT_EQ(Guarded(), before);
  }
  EXPECT_TRUE(ProtocolHas("Не могу изменить тело функции : "));
}

// One statement, but not one routine of the script editor's running with its caller's rights.
TEST_F(RoutineSaveTest, OnlyAPlainRoutineOfTheScriptEditorsIsKept) {
  const std::string guard_before =
      Run("select md5(prosrc) || prosecdef::text from pg_proc where proname = 'login_password_matches'");
  const std::vector<std::string> texts = {
      // A guard is the owner's: PostgreSQL refuses to replace it.
      "create or replace function login_password_matches(ct_item_id$ integer, handshake text,"
      " digest text) returns boolean language sql as 'select true'",
      "create or replace function hidden_s() returns int language sql security definer as 'select 1'",
      "create or replace function hidden_r() returns int language sql set role = " +
          talvex::testing::ServerRole() + " as 'select 1'",
      "create or replace function hidden_p() returns int language sql set search_path = pg_temp, public"
      " as 'select 1'",
      "create function hidden_x() returns int language sql as 'select 1'",  // no OR REPLACE
      "grant execute on function login_password_matches(integer, text, text) to public",
      "create or replace view hidden_v as select 1",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Save(text), kFailure);
  }
  EXPECT_EQ(Run("select md5(prosrc) || prosecdef::text from pg_proc where proname = 'login_password_matches'"),
            guard_before);
  EXPECT_EQ(Run("select count(*) from pg_proc where proname like 'hidden%'"), "0");
  EXPECT_EQ(Run("select count(*) from pg_class where relname = 'hidden_v'"), "0");
}

TEST_F(RoutineSaveTest, PlainSavesAreAnsweredZeroWithTheNewBody) {
  const std::string owner = "(select pg_get_userbyid(proowner) from pg_proc where proname = 'saved_probe')";
  ASSERT_EQ(Save("create or replace function saved_probe(a integer) returns integer language sql"
                 " as 'select a + 1'"),
            0);
  EXPECT_EQ(Save("CREATE OR REPLACE FUNCTION saved_probe(a integer) RETURNS integer LANGUAGE plpgsql"
                 " AS $$ begin return a * 3; end $$"),
            0);
  EXPECT_EQ(Run("select saved_probe(5)"), "15");
  EXPECT_EQ(Run("select " + owner), talvex::testing::ScriptRole());
  EXPECT_EQ(Save("  create or replace procedure saved_step(a integer) language sql"
                 " as 'select a'"),
            0);
  EXPECT_EQ(Run("select count(*) from pg_proc where proname = 'saved_step' and prokind = 'p'"), "1");
  Run("drop function saved_probe(integer)");
  Run("drop procedure saved_step(integer)");
}

// What runs in the owner's context (a trigger's routine, which a key's cascade runs as the
// table's owner, and what it calls) is the owner's, and a name that would take the calls of a
// built-in or of such a routine is refused: each save fails and the routine stays as it was
// (or is not made).
TEST_F(RoutineSaveTest, RoutinesOfTheOwnersContextAndNamesThatWouldTakeTheirCallsAreRefused) {
  // What the routines of public of the name are now: each one's arguments, owner and body.
  const auto routines = [](const std::string& name) {
    return Run("select coalesce(string_agg(p.oid::regprocedure || ' ' || pg_get_userbyid(p.proowner) || ' ' ||"
               " md5(p.prosrc), '; ' order by p.oid), '') from pg_proc p where p.proname = '" + name +
               "' and p.pronamespace = 'public'::regnamespace");
  };
  struct Case {
    std::string routine;  // as regprocedure names it, without its arguments
    std::string text;
  };
  const Case cases[] = {
      // A trigger's routine: a zone's delete runs it in the cascade to its processes.
      {"refuse_protected_delete",
       "create or replace function refuse_protected_delete() returns trigger language plpgsql"
       " as $$ begin return old; end $$"},
      // A routine that trigger calls.
      {"raise_application_error",
       "create or replace function raise_application_error(num integer, msg text) returns void"
       " language plpgsql as $$ begin end $$"},
      // An overload a trigger's call with another argument type would match better.
      {"raise_application_error",
       "create or replace function public.raise_application_error(num integer, msg varchar)"
       " returns void language plpgsql as $$ begin end $$"},
      // A new trigger's routine.
      {"hidden_trigger",
       "create or replace function hidden_trigger() returns trigger language plpgsql"
       " as $$ begin return new; end $$"},
      // Built-ins' names in public, which every session's search path reads first.
      {"upper",
       "create or replace function public.upper(t text) returns text language sql"
       " as $$ select 'x' $$"},
      {"upper",
       "create or replace function public.upper(t varchar) returns text language sql"
       " as $$ select 'x' $$"},
      {"sysdate",
       "create or replace function public.sysdate() returns timestamp language sql"
       " as $$ select null::timestamp $$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string before = routines(c.routine);
    EXPECT_EQ(Save(c.text), kFailure);
    EXPECT_EQ(routines(c.routine), before);
  }
  EXPECT_EQ(routines("upper"), "");
  EXPECT_EQ(Run("select upper('x')"), "X");
  EXPECT_TRUE(ProtocolHas("Не могу изменить тело функции : ORA-20041: a routine of a built-in's name"));
  // A built-in's name in a package's own schema, which no session's search path reads, stays
  // the script editor's to replace.
  EXPECT_EQ(Save(Run("select pg_get_functiondef('docf_calc_call_stack_cover.log(numeric, numeric)'"
                     "::regprocedure)")),
            0);
}

// A routine the script editor's role made in public, one that a guard's call would match
// better than the built-in it means (a literal argument prefers text), never runs there: the
// guards name pg_catalog's routines themselves. (The save refuses such a name today; a database
// may hold one from before.)
TEST_F(RoutineSaveTest, RoutinesOfTheScriptEditorsInPublicDoNotReachTheGuards) {
  Run("create function public.convert_to(t text, e text) returns bytea language sql"
      " as $$ select 'x'::bytea $$");
  Run("alter function public.convert_to(text, text) owner to " + talvex::testing::ScriptRole());
  std::unique_ptr<remote::TKernelStub> other = server_.NewKernel();
  EXPECT_EQ(testing::LogIn(*other, testing::kAdminLogin, testing::kAdminPassword).result, 0);
  other->Call<&IKernel::DisconnectUser>();
  other = server_.NewKernel();
  EXPECT_NE(testing::LogIn(*other, testing::kAdminLogin, "not the password").result, 0);
  Run("drop function public.convert_to(text, text)");
}

}  // namespace
}  // namespace talvex::kernel
