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

// The script editor's role may create routines in public; one that a guard's call would match
// better than the built-in it means (a literal argument prefers text) never runs there.
TEST_F(RoutineSaveTest, RoutinesSavedInPublicDoNotReachTheGuards) {
  ASSERT_EQ(Save("create or replace function public.convert_to(t text, e text) returns bytea"
                 " language sql as $$ select 'x'::bytea $$"),
            0);
  std::unique_ptr<remote::TKernelStub> other = server_.NewKernel();
  EXPECT_EQ(testing::LogIn(*other, testing::kAdminLogin, testing::kAdminPassword).result, 0);
  other->Call<&IKernel::DisconnectUser>();
  other = server_.NewKernel();
  EXPECT_NE(testing::LogIn(*other, testing::kAdminLogin, "not the password").result, 0);
  Run("drop function public.convert_to(text, text)");
}

}  // namespace
}  // namespace talvex::kernel
