// Statement sets and their check against a schema: a small set whose faults the check must name
// entry by entry, and the schema's own functions through plpgsql_check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/statement_check.h"
#include "platform/db/statement_set.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

// Each test shares a schema built once per suite: the plpgsql_check extension, the table
// check_items and the procedure check_touch.
class StatementCheckTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    // Created through RunAsSuperuser; the schema-function test below depends on this extension.
    database_->RunAsSuperuser("create extension plpgsql_check");
    auto s = Connect();
    Run(*s, "create table check_items (id integer primary key, name text)");
    Run(*s, "create procedure check_touch(id integer) language sql as 'select 1'");
    // Committed so that sessions opened later by SetUp see the table and the procedure.
    s->Commit();
  }
  // Each test gets its own session; the suite's session `s` goes out of scope at the end of
  // SetUpTestSuite.
  void SetUp() override { session_ = Connect(); }

  // The problems of one entry, in a set of its own.
  std::vector<std::string> Problems(StatementDef def) {
    // The set is named "small", which is why each expected problem begins with "small / " followed
    // by the entry's name.
    const StatementSet set("small", {std::move(def)});
    return CheckStatementSet(*session_, set);
  }

  std::unique_ptr<Session> session_;
};

// True when some problem contains `text` as a substring, so a test can match a prefix or a name
// without spelling out the whole message.
bool AnyHolds(const std::vector<std::string>& problems, const std::string& text) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST_F(StatementCheckTest, SoundEntriesOfEveryKindPass) {
  // One entry per kind of statement: query, change, insert returning into a bind, anonymous block,
  // call, transaction control, a & substitution with its alternative texts, and a variable marked
  // Unused. Each declared bind matches a :name in its text.
  const StatementDef sound[] = {
      {"Query", "select id, name from check_items where id = :ID", {{"ID", otInteger}}},
      {"Change", "update check_items set name = :NAME where id = :ID", {{"NAME", otString}, {"ID", otInteger}}},
      {"Returning", "insert into check_items (id, name) values (:ID, 'x') returning name into :NAME",
       {{"ID", otInteger}, {"NAME", otString}}},
      {"Block", "begin select name into :NAME from check_items where id = :ID; end;",
       {{"NAME", otString}, {"ID", otInteger}}},
      {"Call", "call check_touch(1)"},
      {"Transaction", "set transaction read only"},
      {"Substituted", "select id from check_items where &COND order by :ORDER_NAME",
       {Substitution("COND", {"1 = 1", "name = 'x'"}), {"ORDER_NAME", otString}}},
      {"DeclaredOnPurpose", "select 1 from dual", {Unused("ALWAYS_SET", otInteger)}},
  };
  for (const StatementDef& def : sound) {
    SCOPED_TRACE(def.name);
    // Compared against an empty vector as a whole, so a failure prints every problem found.
    EXPECT_EQ(Problems(def), std::vector<std::string>{});
  }
  // Nothing ran: the insert of "Returning" left no row.
  EXPECT_EQ(One(*session_, "select count(*) from check_items").AsInteger(), 0);
}

TEST_F(StatementCheckTest, EachFaultIsNamedWithItsSetAndEntry) {
  struct Case {
    StatementDef def;
    std::vector<std::string> expected;  // each held by one problem at least
  };
  // The expected strings fix the problem format: the set and entry first. A substitution adds the
  // alternative in use in parentheses and a block adds its block line. Binds are checked both
  // ways: used but not declared, and declared but absent from the text.
  const Case cases[] = {
      {{"MisspeltColumn", "select nmae from check_items"}, {"small / MisspeltColumn: ", "nmae"}},
      {{"MissingTable", "delete from check_itemz where id = :ID", {{"ID", otInteger}}},
       {"small / MissingTable: ", "check_itemz"}},
      {{"RenamedBind", "select name from check_items where id = :ID", {{"IDENT", otInteger}}},
       {"small / RenamedBind: :ID is not declared", "small / RenamedBind: variable IDENT is declared but not in the text"}},
      {{"BadNeutralText", "select id from check_items where &COND", {Substitution("COND", {"1 = 1", "nosuch = 1"})}},
       {"small / BadNeutralText (COND = 'nosuch = 1'): ", "nosuch"}},
      {{"BlockCallsNothing", "begin :N := no_such_function(:ID); end;", {{"N", otInteger}, {"ID", otInteger}}},
       {"small / BlockCallsNothing: block line ", "no_such_function"}},
      {{"CallsNothing", "call no_such_procedure(1)"}, {"small / CallsNothing: ", "no_such_procedure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def.name);
    const std::vector<std::string> problems = Problems(c.def);
    // An ASSERT inside the loop ends the whole test at the first case for which no problem was
    // found.
    ASSERT_FALSE(problems.empty());
    for (const std::string& text : c.expected) {
      // On a miss, prints the string sought together with every problem the case produced.
      EXPECT_TRUE(AnyHolds(problems, text)) << text << " in:\n" << ::testing::PrintToString(problems);
    }
  }
}

// The reference schema's own functions pass in the server's statement check; here, one broken
// function among them is found and named.
TEST_F(StatementCheckTest, SchemaFunctionsAreCheckedByPlpgsqlCheck) {
  Run(*session_,
      "create function check_broken() returns integer language plpgsql as "
      "$$ begin return (select missing_column from check_items limit 1); end $$");
  Run(*session_,
      "create function check_sound() returns integer language plpgsql as "
      "$$ begin return (select count(*) from check_items); end $$");
  // Committed before the check, so that CheckSchemaFunctions sees both functions.
  session_->Commit();
  std::vector<std::string> problems = CheckSchemaFunctions(*session_);
  // Keeps only the problems about this test's functions (names starting with "check_"), so results
  // for the rest of the schema do not change the count.
  std::erase_if(problems, [](const std::string& p) { return !p.starts_with("check_"); });
  // Exactly one problem is expected: check_sound must produce none.
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  // A function's problem names its signature, then the line within its body.
  EXPECT_TRUE(problems[0].starts_with("check_broken(): line 1: ")) << problems[0];
  EXPECT_TRUE(AnyHolds(problems, "missing_column"));
  // Dropped and committed so the functions do not stay in the shared schema for later tests.
  Run(*session_, "drop function check_broken()");
  Run(*session_, "drop function check_sound()");
  session_->Commit();
}

}  // namespace
}  // namespace talvex::db::testing
