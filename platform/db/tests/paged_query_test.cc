// Paged queries (Query::SetPageSize): a held cursor read a page at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

constexpr int kRows = 100000;
constexpr int kPage = 1000;
constexpr char kSelect[] = "select id, name from big where id > :low order by id";

class PagedQueryTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table big (id integer primary key, name varchar(20))");
    Run(*s, "insert into big select g, 'row ' || g from generate_series(1, " + std::to_string(kRows) + ") g");
    Run(*s, "create table notes (id integer)");
    s->Commit();
  }

  void SetUp() override {
    session_ = Connect();
    Run(*session_, "delete from notes");
    session_->Commit();
  }

  static std::string Row(const Query& q) { return q.Field(0).AsString() + "|" + q.Field(1).AsString(); }

  // The query's rows read at once, as the reference.
  std::vector<std::string> Direct() {
    Query q(session_.get());
    q.SetSQL(kSelect);
    q.DeclareVariable("low", otInteger);
    q.SetVariable("low", 0);
    q.Execute();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) rows.push_back(Row(q));
    return rows;
  }

  void Paged(Query& q, int page = kPage) {
    q.SetSQL(kSelect);
    q.SetPageSize(page);
    q.DeclareVariable("low", otInteger);
    q.SetVariable("low", 0);
  }

  std::int64_t Cursors(Session& s) {
    return One(s, "select count(*) from pg_cursors where name like 'talvex_cursor%'").AsInteger();
  }

  std::unique_ptr<Session> session_;
};

TEST_F(PagedQueryTest, ReadsEveryRowInPagesAcrossCommitsAndRollbacks) {
  const std::vector<std::string> direct = Direct();
  ASSERT_EQ(direct.size(), static_cast<size_t>(kRows));
  // Declared with no transaction open (so committed first), or inside a transaction that then
  // rolls back.
  for (const bool rollback_first : {false, true}) {
    SCOPED_TRACE(rollback_first ? "rolled back, then committed" : "committed, then rolled back");
    if (rollback_first) Run(*session_, "insert into notes values (0)");
    Query q(session_.get());
    Paged(q);
    q.Execute();
    EXPECT_EQ(q.RowsProcessed(), kPage);  // a page, not the whole result
    EXPECT_EQ(Cursors(*session_), 1);
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
      rows.push_back(Row(q));
      if (rows.size() == kPage || rows.size() == 2 * kPage) {
        const bool rollback = (rows.size() == kPage) == rollback_first;
        Run(*session_, "insert into notes values (" + std::to_string(rows.size()) + ")");
        if (rollback) {
          session_->Rollback();
        } else {
          session_->Commit();
        }
      }
    }
    EXPECT_TRUE(rows == direct);
    EXPECT_EQ(q.RowsProcessed(), kRows);
    EXPECT_EQ(Cursors(*session_), 0);  // closed once the last row came
    q.Close();
    EXPECT_EQ(Cursors(*session_), 0);
    EXPECT_EQ(One(*session_, "select string_agg(id::text, ',') from notes").AsString(),
              rollback_first ? "2000" : "1000");
    Run(*session_, "delete from notes");
    session_->Commit();
  }
}

TEST_F(PagedQueryTest, CursorIsHeldOnTheServerAfterACommitAndReadInMemoryAfterARollback) {
  Query held(session_.get()), rescued(session_.get());
  Paged(held, 10);
  held.Execute();
  session_->Commit();
  Paged(rescued, 10);
  rescued.SetVariable("low", 50);
  rescued.Execute();  // no transaction open: the cursor opens one
  EXPECT_EQ(Cursors(*session_), 2);
  session_->Rollback();
  EXPECT_EQ(Cursors(*session_), 1);  // the one declared in the rolled back transaction is read
  for (int i = 0; i < 25; ++i) rescued.Next();
  EXPECT_EQ(rescued.Field("ID").AsInteger(), 76);
  for (int i = 0; i < 25; ++i) held.Next();
  EXPECT_EQ(held.Field("ID").AsInteger(), 26);
  EXPECT_EQ(Cursors(*session_), 1);
}

TEST_F(PagedQueryTest, RollbackToASavepointKeepsTheRowsToCome) {
  for (const bool by_text : {false, true}) {
    SCOPED_TRACE(by_text ? "ROLLBACK TO in a statement text" : "RollbackToSavepoint");
    session_->Savepoint("before_cursor");
    Query q(session_.get());
    Paged(q, 10);
    q.SetVariable("low", kRows - 25);
    q.Execute();
    if (by_text) {
      Run(*session_, "rollback to savepoint before_cursor");
    } else {
      session_->RollbackToSavepoint("before_cursor");
    }
    EXPECT_EQ(Cursors(*session_), 0);
    std::int64_t expected = kRows - 24;
    for (; !q.Eof(); q.Next()) EXPECT_EQ(q.Field("ID").AsInteger(), expected++);
    EXPECT_EQ(expected, kRows + 1);
    session_->Rollback();
  }
}

TEST_F(PagedQueryTest, ClosingTheQueryOrLoggingOffLeavesNoCursor) {
  {
    Query q(session_.get());
    Paged(q, 10);
    q.Execute();
    q.Next();
    q.Close();
    EXPECT_EQ(Cursors(*session_), 0);
    q.Execute();
    q.Execute();  // executing again replaces the cursor
    EXPECT_EQ(Cursors(*session_), 1);
    EXPECT_EQ(q.Field("ID").AsInteger(), 1);
    session_->Commit();
    q.SetSQL(kSelect);
    EXPECT_EQ(Cursors(*session_), 0);
    q.Execute();
  }  // destroyed with its cursor open
  EXPECT_EQ(Cursors(*session_), 0);

  // Log-off: the connection's cursors go with it; the work pending is committed as usual.
  Query in_transaction(session_.get()), held(session_.get());
  Paged(held, 10);
  held.Execute();
  session_->Commit();
  Paged(in_transaction, 10);
  in_transaction.Execute();
  Run(*session_, "insert into notes values (1)");
  const int sid = session_->Sid();
  session_->LogOff();
  auto other = Connect();
  EXPECT_EQ(One(*other, "select count(*) from pg_stat_activity where pid = " + std::to_string(sid)).AsInteger(), 0);
  EXPECT_EQ(One(*other, "select count(*) from notes").AsInteger(), 1);
  for (Query* q : {&held, &in_transaction}) {
    for (int i = 0; i < 9; ++i) q->Next();  // the page already fetched stays readable
    EXPECT_EQ(q->Field("ID").AsInteger(), 10);
    q->Next();  // past the page: the next look at a row fetches
    try {
      q->Eof();
      ADD_FAILURE() << "fetched after log-off";
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1012);
    }
  }
  session_->LogOn();
  held.Execute();  // the same query opens a cursor again on the new connection
  EXPECT_EQ(held.Field("ID").AsInteger(), 1);
  session_.reset();  // log-off before the queries go: nothing left to close
}

TEST_F(PagedQueryTest, SmallResultsAndOtherStatementsNeedNoCursor) {
  Query q(session_.get());
  Paged(q, 10);
  q.SetVariable("low", kRows - 3);
  q.Execute();
  EXPECT_EQ(Cursors(*session_), 0);  // one short page: all rows are here
  std::vector<std::int64_t> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.Field("ID").AsInteger());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{kRows - 2, kRows - 1, kRows}));
  // Statements other than plain queries run as without paging.
  q.SetSQL("insert into notes select id from big where id <= :low returning id into :id");
  q.DeclareVariable("id", otInteger);
  q.SetVariable("low", 1);
  q.Execute();
  EXPECT_EQ(q.GetVariable("id").AsInteger(), 1);
  q.SetSQL("select id from big where id <= :low for update");
  q.Execute();
  EXPECT_EQ(q.Field(0).AsInteger(), 1);
  EXPECT_EQ(Cursors(*session_), 0);
}

TEST_F(PagedQueryTest, QueryWithACursorOpenCanReceiveABlocksCursor) {
  session_->SetThreadSafe(true);  // one lock: the block must not wait for it to close the cursor
  Query target(session_.get());
  Paged(target, 10);
  target.Execute();
  Query block(session_.get());
  block.SetSQL("begin open :c for select id from big where id <= 3 order by id; end;");
  block.DeclareVariable("c", otCursor);
  block.BindCursor("c", &target);
  block.Execute();
  EXPECT_EQ(Cursors(*session_), 0);
  std::vector<std::int64_t> ids;
  for (; !target.Eof(); target.Next()) ids.push_back(target.Field(0).AsInteger());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(PagedQueryTest, CommitThatFailsLosesTheCursorsOfItsTransaction) {
  Run(*session_, "create table checked (id integer unique deferrable initially deferred)");
  session_->Commit();
  Query q(session_.get());
  Paged(q, 10);
  Run(*session_, "insert into checked values (1), (1)");
  q.Execute();
  EXPECT_THROW(session_->Commit(), OracleError);
  for (int i = 0; i < 9; ++i) q.Next();
  q.Next();
  try {
    q.Field(0);
    ADD_FAILURE() << "fetched from a cursor of a failed transaction";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1002);
  }
  EXPECT_EQ(Cursors(*session_), 0);
}

}  // namespace
}  // namespace talvex::db::testing
