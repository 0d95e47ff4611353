// A verbatim statement reaches PostgreSQL as written and alone: the layer translates nothing,
// and the extended protocol refuses a text of several statements.
#include "platform/db/verbatim_statement.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class VerbatimStatementTest : public DbTest {};

TEST_F(VerbatimStatementTest, RunsOneStatementAsWrittenInTheTransaction) {
  auto s = Connect();
  EXPECT_EQ(RunVerbatim(*s, "create table verbatim_items (id integer)"), "CREATE TABLE");
  EXPECT_EQ(RunVerbatim(*s, "insert into verbatim_items values (1), (2)"), "INSERT 0 2");
  s->Rollback();  // inside the session's transaction: gone with it
  EXPECT_EQ(One(*s, "select count(*) from pg_class where relname = 'verbatim_items'").AsInteger(), 0);

  // Texts that the layer's translation would change or that hide a second statement.
  for (const char* text : {"select sysdate",  // the layer would call sysdate()
                           "create table verbatim_a (id integer); create table verbatim_b (id integer)",
                           "create table verbatim_a (id integer); -- ok\n drop table verbatim_a"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(RunVerbatim(*s, text), OracleError);
    s->Rollback();
    EXPECT_EQ(One(*s, "select count(*) from pg_class where relname like 'verbatim%'").AsInteger(), 0);
  }
}

}  // namespace
}  // namespace talvex::db::testing
