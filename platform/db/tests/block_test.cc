/*
 * Runs begin…end blocks with :name binds on the database and checks the values and errors they
 * return. The suite creates the docs and calls tables and the pkg schema's routines once and
 * commits them. Each test starts with a new session where docs holds (1,'one'), (2,'two'),
 * (3,'two') and calls is empty. BlockFunctions counts the talvex_block functions in the session's
 * temporary schema, which shows when a block got, reused or lost a function. Error checks compare
 * whole ORA- texts, including the block line.
 */
#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/object_value.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class BlockTest : public DbTest {
 protected:
  // Commits, so later connections of every test see the tables and routines.
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table docs (id integer primary key, name varchar(50))");
    Run(*s, "create table calls (what text)");
    database_->CreateSchema("pkg");
    Run(*s, "create function pkg.log_it(what text) returns void language sql as "
            "$$ insert into calls values (what) $$");
    Run(*s, "create procedure pkg.split(full_name text, out first_part text, inout rest text) language plpgsql as "
            "$$ begin first_part := split_part(full_name, ' ', 1); rest := rest || split_part(full_name, ' ', 2); "
            "end $$");
    Run(*s, "create function pkg.twice(n numeric) returns numeric language sql as $$ select n * 2 $$");
    Run(*s, "create function pkg.names() returns refcursor language plpgsql as "
            "$$ declare c refcursor; begin open c for select name from docs order by id; return c; end $$");
    s->Commit();
  }

  void SetUp() override {
    session_ = Connect();
    Run(*session_, "delete from docs");
    Run(*session_, "delete from calls");
    // Rows 2 and 3 share the name 'two', so a lookup by that name returns two rows.
    Run(*session_, "insert into docs values (1, 'one'), (2, 'two'), (3, 'two')");
    session_->Commit();
  }

  // The block functions this session holds.
  static std::int64_t BlockFunctions(Session& s) {
    return One(s, "select count(*) from pg_proc where proname like 'talvex_block%' "
                  "and pronamespace = pg_my_temp_schema()")
        .AsInteger();
  }

  std::unique_ptr<Session> session_;
};

// Each case sends one value into both :i and :io. Afterwards :o must equal :i, :io must show the
// case's change, :i must be unchanged, and the unset :untouched must still be null. For example,
// otInteger gives 41 in, o=41, io=42.
TEST_F(BlockTest, BindsOfEveryTypeTravelInOutAndInOut) {
  struct Case {
    DataType type;
    const char* change;  // the IN OUT value's change, in PL/SQL
    Value in;
    Value changed;
  };
  const Bytes bytes{0, 1, 2, 255};
  const Case cases[] = {
      {otInteger, ":io + 1", 41, 42},
      {otFloat, ":io * 2", 1.25, 2.5},
      {otNumber, ":io - 1", 0.5, -0.5},
      {otString, ":io || 'd'", "abc", "abcd"},
      {otLong, "upper(:io)", "long", "LONG"},
      {otCLOB, ":io || :io", "clob ", "clob clob "},
      {otDate, ":io + 1", DateTime{45000.5}, DateTime{45001.5}},
      {otBoolean, "not :io", true, false},
      {otBLOB, ":io || '\\x07'::bytea", bytes, Bytes{0, 1, 2, 255, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Query q(session_.get());
    q.SetSQL("begin\n  :o := :i;\n  :io := " + std::string(c.change) + ";\n  :untouched := :untouched;\nend;");
    for (const char* name : {"i", "o", "io", "untouched"}) q.DeclareVariable(name, c.type);
    q.SetVariable("i", c.in);
    q.SetVariable("io", c.in);
    q.Execute();
    EXPECT_EQ(q.GetVariable("o"), c.in);
    EXPECT_EQ(q.GetVariable("io"), c.changed);
    EXPECT_EQ(q.GetVariable("i"), c.in);
    EXPECT_TRUE(q.GetVariable("untouched").IsNull());
    // NULL in, NULL out.
    q.SetVariable("i", Value());
    q.SetVariable("o", c.in);
    q.Execute();
    EXPECT_TRUE(q.GetVariable("o").IsNull());
  }
}

// Inside the select, `name` resolves to the column, so :name gets 'one' for id 1. The later plain
// assignment reads the local variable and gives 'local'.
TEST_F(BlockTest, BindsNeverClashWithColumnsAndColumnsWinOverVariables) {
  Query q(session_.get());
  // :id and :name are parameters; the local "name" loses to the column inside the query.
  q.SetSQL(
      "declare\n  name varchar2(50) := 'local';\nbegin\n  select name into :name from docs where id = :id;\n"
      "  :local := name;\nend;");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("name", otString);
  q.DeclareVariable("local", otString);
  q.SetVariable("id", 1);
  q.Execute();
  EXPECT_EQ(q.GetVariable("name").AsString(), "one");
  EXPECT_EQ(q.GetVariable("local").AsString(), "local");
}

TEST_F(BlockTest, SameBlockReusesItsFunctionAndSurvivesRollbacks) {
  Query q(session_.get());
  q.SetSQL("begin :r := :a + 1; end;");
  q.DeclareVariable("a", otInteger);
  q.DeclareVariable("r", otInteger);
  auto run = [&](int a) {
    q.SetVariable("a", a);
    q.Execute();
    return q.GetVariable("r").AsInteger();
  };
  EXPECT_EQ(run(1), 2);
  EXPECT_EQ(run(2), 3);
  EXPECT_EQ(BlockFunctions(*session_), 1);
  // Other bind types make another function.
  q.DeclareVariable("a", otFloat);
  EXPECT_EQ(run(3), 4);
  EXPECT_EQ(BlockFunctions(*session_), 2);
  session_->Commit();

  // Created inside a transaction that rolls back, or after a savepoint rolled back to: the
  // function is gone, and the next run creates it again.
  auto fresh = Connect();
  // The new connection holds no block function. The insert opens a transaction, so the next run
  // creates its function inside it.
  q.SetSession(fresh.get());
  Run(*fresh, "insert into calls values ('x')");
  EXPECT_EQ(run(10), 11);
  fresh->Rollback();
  // Rolling back drops the function made in the transaction, so run(20) must create it again
  // instead of calling a dropped one.
  EXPECT_EQ(BlockFunctions(*fresh), 0);
  EXPECT_EQ(run(20), 21);
  EXPECT_EQ(run(21), 22);  // prepared by now
  fresh->Rollback();
  EXPECT_EQ(run(30), 31);
  fresh->Savepoint("before");
  q.SetSQL("begin :r := :a + 100; end;");
  EXPECT_EQ(run(1), 101);
  // This drops the a+100 function made after the savepoint. run(2) must recreate it to return 102.
  fresh->RollbackToSavepoint("before");
  EXPECT_EQ(run(2), 102);
  fresh->Commit();
  // The +1 function made after the last rollback and the +100 function recreated after the
  // savepoint are both committed.
  EXPECT_EQ(BlockFunctions(*fresh), 2);

  // A first run that fails leaves no function behind; the next run works.
  q.SetSQL("begin :r := 10 / :a; end;");
  // 10 / 0 fails on the first run. run(5) then creates the function afresh and returns 10 / 5 = 2.
  EXPECT_THROW(run(0), OracleError);
  EXPECT_EQ(run(5), 2);
}

TEST_F(BlockTest, ProcedureCallsInsideABlock) {
  Query q(session_.get());
  // pkg.split's OUT and IN OUT parameters are bound positionally to :first and :rest. :rest keeps
  // its 'Mr ' and gains the second word. Both log_it calls run because :n is 4.
  q.SetSQL(
      "begin\n"
      "  pkg.log_it('first');\n"
      "  if :n > 0 then\n    pkg.log_it(what => 'second');\n  end if;\n"
      "  pkg.split(:full, :first, :rest);\n"
      "  :doubled := pkg.twice(:n);\n"
      "end;");
  q.DeclareVariable("n", otInteger);
  q.DeclareVariable("full", otString);
  q.DeclareVariable("first", otString);
  q.DeclareVariable("rest", otString);
  q.DeclareVariable("doubled", otInteger);
  q.SetVariable("n", 4);
  q.SetVariable("full", "John Smith");
  q.SetVariable("rest", "Mr ");
  q.Execute();
  EXPECT_EQ(q.GetVariable("first").AsString(), "John");
  EXPECT_EQ(q.GetVariable("rest").AsString(), "Mr Smith");
  EXPECT_EQ(q.GetVariable("doubled").AsInteger(), 8);
  // Ordering by value keeps the result independent of insert order.
  EXPECT_EQ(One(*session_, "select string_agg(what, ',' order by what) from calls").AsString(), "first,second");
}

TEST_F(BlockTest, IntToBoolTurnsIntegersIntoBooleans) {
  Query q(session_.get());
  q.SetSQL(
      "declare\n  b boolean;\nbegin\n  b := sys.diutil.int_to_bool(:i);\n"
      "  :r := case when b then 'T' when not b then 'F' else 'N' end;\nend;");
  q.DeclareVariable("i", otInteger);
  q.DeclareVariable("r", otString);
  // Any nonzero value maps to true (-5 included), 0 to false and null to null. The case expression
  // turns these into T, F and N.
  const std::pair<Value, const char*> cases[] = {{1, "T"}, {0, "F"}, {Value(), "N"}, {-5, "T"}};
  for (const auto& [in, out] : cases) {
    q.SetVariable("i", in);
    q.Execute();
    EXPECT_EQ(q.GetVariable("r").AsString(), out) << in.AsString();
  }
}

TEST_F(BlockTest, SelectIntoWithoutARowOrWithTwoFailsAsInOracle) {
  struct Case {
    int id;
    int code;
    const char* text;
  };
  // With id 9 the inner select finds nothing, so the outer select compares with null and returns
  // no row: 1403. With id 2 the name 'two' matches rows 2 and 3: 1422.
  const Case cases[] = {
      {9, 1403, "ORA-01403: no data found\nORA-06512: at line 3"},
      {2, 1422, "ORA-01422: exact fetch returns more than requested number of rows\nORA-06512: at line 3"},
  };
  Query q(session_.get());
  q.SetSQL(
      "begin\n  pkg.log_it('before');\n  select d.id into :id from docs d where d.name = (select name from docs "
      "where id = :id);\nend;");
  q.DeclareVariable("id", otInteger);
  for (const Case& c : cases) {
    q.SetVariable("id", c.id);
    try {
      q.Execute();
      ADD_FAILURE() << "no error for " << c.id;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // A failed block leaves :id at its input value; the select's OUT assignment never took effect.
    EXPECT_EQ(q.GetVariable("id").AsInteger(), c.id);
  }
  // The failures undid the whole block and nothing else.
  EXPECT_EQ(One(*session_, "select count(*) from calls").AsInteger(), 0);
  q.SetVariable("id", 1);
  // With id 1 the name is 'one', which only row 1 has, so the block succeeds.
  q.Execute();
  EXPECT_EQ(q.GetVariable("id").AsInteger(), 1);
}

TEST_F(BlockTest, ErrorsNameTheBlockLineAndLeaveTheTransactionUsable) {
  // This row is inserted before the failing blocks. It must survive both the raised application
  // error and the block that fails to compile.
  Run(*session_, "insert into calls values ('kept')");
  Query q(session_.get());
  q.SetSQL("begin\n  pkg.log_it('undone');\n  raise_application_error(-20010, 'Нельзя: ' || :why);\nend;");
  q.DeclareVariable("why", otString);
  q.SetVariable("why", "закрыт");
  try {
    q.Execute();
    FAIL() << "no error";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 20010);
    EXPECT_EQ(std::string(e.what()), "ORA-20010: Нельзя: закрыт\nORA-06512: at line 3");
  }
  // A block text that does not compile also surfaces as OracleError.
  q.SetSQL("begin :x := ; end;");
  q.DeclareVariable("x", otInteger);
  EXPECT_THROW(q.Execute(), OracleError);
  EXPECT_EQ(One(*session_, "select string_agg(what, ',') from calls").AsString(), "kept");
}

// No function can be created in a read-only transaction: new blocks run as DO blocks.
TEST_F(BlockTest, BlocksRunInAReadOnlyTransaction) {
  Query set(session_.get());
  // Everything after this in the transaction is read-only until the commit.
  set.SetSQL("begin\nset transaction read only;\nend;");
  set.Execute();
  Query names(session_.get());
  ObjectValue ids(*session_, "t_number_list");
  ids.AppendElement(5);
  Query q(session_.get());
  // Sends every value kind through the DO path: a select into, text with a quote and a literal
  // backslash-n, date arithmetic, bytea holding quote and backslash bytes, a refcursor and an
  // array append on the object bind.
  q.SetSQL(
      "begin\n  select name into :name from docs where id = :id;\n  :text := :text || ' it''s\\n';\n"
      "  :when := :when + 1;\n  :blob := :blob || :blob;\n  :names := pkg.names;\n"
      "  :ids := array_append(:ids, :id);\nend;");
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("name", otString);
  q.DeclareVariable("text", otCLOB);
  q.DeclareVariable("when", otDate);
  q.DeclareVariable("blob", otBLOB);
  q.DeclareVariable("names", otCursor);
  q.DeclareVariable("ids", otObject);
  q.BindCursor("names", &names);
  q.BindObject("ids", &ids);
  q.SetVariable("id", 2);
  q.SetVariable("text", "line 1\nline 2");
  q.SetVariable("when", DateTime{45000.5});
  q.SetVariable("blob", Bytes{0, '\'', '\\'});
  q.Execute();
  EXPECT_EQ(q.GetVariable("name").AsString(), "two");
  // The doubled quote becomes one quote, and \n stays two characters.
  EXPECT_EQ(q.GetVariable("text").AsString(), "line 1\nline 2 it's\\n");
  EXPECT_EQ(q.GetVariable("when"), Value(DateTime{45001.5}));
  EXPECT_EQ(q.GetVariable("blob"), Value(Bytes{0, '\'', '\\', 0, '\'', '\\'}));
  ASSERT_EQ(ids.ElementCount(), 2);
  // ids held 5 and gains :id 2, so index 1 holding 2 shows that Element counts from zero.
  EXPECT_EQ(ids.Element(1).AsInteger(), 2);
  ASSERT_FALSE(names.Eof());
  EXPECT_EQ(names.Field(0).AsString(), "one");
  EXPECT_EQ(BlockFunctions(*session_), 1);  // the SET TRANSACTION block's only

  Query write(session_.get());
  write.SetSQL("begin\n  pkg.log_it(:what);\nend;");
  write.DeclareVariable("what", otString);
  // log_it inserts, which the read-only transaction refuses.
  EXPECT_THROW(write.Execute(), OracleError);
  q.SetSQL("begin\n  :name := 'x';\n  :id := 1 / (:id - 2);\nend;");
  try {
    q.Execute();
    ADD_FAILURE() << "no error";
  } catch (const OracleError& e) {
    EXPECT_EQ(std::string(e.what()), "ORA-01476: division by zero\nORA-06512: at line 3");
  }
  session_->Commit();  // read-write again
  write.Execute();
  // Only the insert after the commit is counted; the refused one left nothing behind.
  EXPECT_EQ(One(*session_, "select count(*) from calls").AsInteger(), 1);
}

TEST_F(BlockTest, SubstitutionVariablesGoIntoTheBlockText) {
  Query q(session_.get());
  // &id goes into the block text before it runs, so ids 3 and 7 make two different texts, giving 6
  // and then 14.
  q.SetSQL("begin\n  :lock_result := pkg.twice(&id);\nend;");
  q.DeclareVariable("lock_result", otInteger);
  q.DeclareSubstitution("id");
  for (int id : {3, 7}) {
    q.SetVariable("id", id);
    q.Execute();
    EXPECT_EQ(q.GetVariable("lock_result").AsInteger(), id * 2);
  }
}

}  // namespace
}  // namespace talvex::db::testing
