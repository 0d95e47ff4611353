// Statement texts a client sends, run read-only (Query::SetReadOnly).
#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class ReadOnlyQueryTest : public DbTest {
 protected:
  // Built once for the suite and committed so later sessions see it: a table, a sequence, and a
  // plpgsql function that inserts into the table, which lets a plain-looking select write.
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table items (id integer primary key, name varchar(20))");
    Run(*s, "create sequence item_ids");
    Run(*s,
        "create function add_item(n integer) returns integer language plpgsql as "
        "$$ begin insert into items values (n, 'hidden'); return n; end $$");
    s->Commit();
  }

  // Every test starts on a fresh session with one committed row (id 1, 'committed'), so the
  // expected counts below start from 1.
  void SetUp() override {
    session_ = Connect();
    Run(*session_, "delete from items");
    Run(*session_, "insert into items values (1, 'committed')");
    session_->Commit();
  }

  // What the server says of the session's connection: "idle" or "idle in transaction".
  std::string State() {
    // Asked from a second connection, because the session querying pg_stat_activity about itself
    // would see its own state as active.
    auto other = Connect();
    return One(*other, "select state from pg_stat_activity where pid = " + std::to_string(session_->Sid())).AsString();
  }

  // Runs sql as a client's read-only query and returns the first column of the first row, or an
  // empty Value when there are no rows; any error from Execute reaches the caller.
  Value ClientOne(const std::string& sql) {
    Query q(session_.get());
    q.SetReadOnly(true);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? Value() : q.Field(0);
  }

  std::unique_ptr<Session> session_;
};

TEST_F(ReadOnlyQueryTest, WritesAreRefusedAndTheSessionsPendingWorkStays) {
  const char* writes[] = {
      "with d as (delete from items returning id) select count(*) from d",
      "select add_item(5)",
      "select * from (select add_item(6)) x",
      "select id from items for update",
      "select nextval('item_ids')",
  };
  // Each write is tried twice, first with no transaction open and then with an uncommitted insert
  // pending, to show that a refusal neither opens a transaction nor ends the pending one.
  for (const bool pending : {false, true}) {
    if (pending) Run(*session_, "insert into items values (2, 'pending')");
    const std::string state = State();
    EXPECT_EQ(state, pending ? "idle in transaction" : "idle");
    for (const char* sql : writes) {
      SCOPED_TRACE(std::string(sql) + (pending ? ", work pending" : ", no transaction open"));
      try {
        ClientOne(sql);
        ADD_FAILURE() << "a write went through";
      } catch (const OracleError& e) {
        // 25006 is PostgreSQL's SQLSTATE for a write in a read-only transaction; 1456 is the code
        // the layer reports with it.
        EXPECT_EQ(e.ErrorCode(), 1456) << e.what();
        EXPECT_EQ(e.SqlState(), "25006");
      }
      EXPECT_EQ(State(), state);
      EXPECT_EQ(One(*session_, "select string_agg(name, ',' order by id) from items").AsString(),
                pending ? "committed,pending" : "committed");
    }
  }
  // Read-only applied only to the client's statements: the session's own transaction is still
  // writable.
  EXPECT_EQ(One(*session_, "show transaction_read_only").AsString(), "off");
  Run(*session_, "insert into items values (3, 'later')");
  session_->Rollback();  // the same transaction all along: both rows go
  // The 1 is SetUp's row. Rows 2 and 3 went together in the rollback, so no refusal committed row
  // 2 along the way.
  EXPECT_EQ(One(*session_, "select count(*) from items").AsInteger(), 1);
}

TEST_F(ReadOnlyQueryTest, TextsThatAreNotOneQueryAreRefusedBeforeTheyRun) {
  // Each text holds more than one statement, a change, a PL block, a session command, or no
  // statement at all; each one is refused with DbError.
  const char* refused[] = {
      "select 1 from dual; select 2 from dual",
      "select 1 from dual; delete from items",
      "select 1 from dual;;",
      "delete from items",
      "begin delete from items; end;",
      "deallocate all",
      "close all",
      "set search_path = nowhere",
      "  -- nothing but a comment",
  };
  Run(*session_, "insert into items values (2, 'pending')");
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(ClientOne(sql), DbError);
  }
  // Rows 1 and 2 both remain: no delete ran and no refusal ended the pending transaction.
  EXPECT_EQ(One(*session_, "select count(*) from items").AsInteger(), 2);
  // Semicolons inside literals, quoted names and comments, and one at the end, are no statement.
  EXPECT_EQ(ClientOne("select ';' as \"a;b\" /* ; */ from dual -- ;\n;  ").AsString(), ";");
  // A parenthesised select and a VALUES list each count as one query.
  EXPECT_EQ(ClientOne("(select 1 from dual)").AsInteger(), 1);
  EXPECT_EQ(ClientOne("values (4)").AsInteger(), 4);
}

TEST_F(ReadOnlyQueryTest, PlainSelectReturnsItsRowsAndLeavesTheTransactionAsItWas) {
  // No transaction open: none is left open. The query's own settings are not kept either.
  Query q(session_.get());
  q.SetReadOnly(true);
  q.SetSQL("select id, name, set_config('search_path', 'nowhere', false) from items where id >= :low order by id");
  q.DeclareVariable("low", otInteger);
  q.SetVariable("low", 1);
  q.Execute();
  EXPECT_EQ(q.Field("NAME").AsString(), "committed");
  EXPECT_EQ(State(), "idle");
  EXPECT_NE(One(*session_, "show search_path").AsString(), "nowhere");

  // With work pending: the query sees it, and it stays pending in the same transaction.
  Run(*session_, "insert into items values (2, 'pending')");
  for (int run = 0; run < 3; ++run) {  // prepared from the second run on
    q.Execute();
    std::vector<std::string> names;
    // Reads every row; Eof turns true after Next moves past the last one.
    for (; !q.Eof(); q.Next()) names.push_back(q.Field("NAME").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"committed", "pending"}));
  }
  EXPECT_EQ(State(), "idle in transaction");
  EXPECT_EQ(One(*session_, "show transaction_read_only").AsString(), "off");
  EXPECT_NE(One(*session_, "show search_path").AsString(), "nowhere");
  session_->Rollback();
  // The rollback removes the pending row 2, which leaves SetUp's single row.
  EXPECT_EQ(One(*session_, "select count(*) from items").AsInteger(), 1);
}

}  // namespace
}  // namespace talvex::db::testing
