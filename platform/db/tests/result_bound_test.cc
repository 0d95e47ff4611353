// Results read within a bound (result_bounds.h): a result that passes the bound of one result
// is refused as it passes it, its statement cancelled and undone and the session left usable;
// results held at once count against the clients' total; a paged cursor's rest read before a
// rollback counts too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/result_bounds.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kBound = 2 * kMiB;
// Rows of 100 KB: the bound passes at the 21st. Every row after the 30th sleeps a minute, so a
// statement that the refusal did not cancel would hold the test far past its time.
const std::string kPastBound =
    "select g, repeat('x', 100000) as t, case when g > 30 then pg_sleep(60) end as s"
    " from generate_series(1, 1000) g";

class ResultBoundTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table notes (id integer)");
    Run(*s, "create table wide (id integer, t text)");
    Run(*s, "insert into wide select g, repeat('y', 100000) from generate_series(1, 50) g");
    s->Commit();
  }

  void SetUp() override {
    call::SetHolderSharePercent(100);
    SetMaxResultBytes(kBound);
    session_ = Connect();
    Run(*session_, "delete from notes");
    session_->Commit();
  }
  void TearDown() override {
    session_.reset();
    SetMaxResultBytes(0);
    call::SetMemoryBytes(0);
    call::SetHolderSharePercent(0);
  }

  // The text of the refusal `run` throws, or "" when it throws none.
  static std::string Refusal(const std::function<void()>& run) {
    try {
      run();
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 4030) << e.what();
      return e.what();
    }
    return "";
  }

  // A registered client's call: what the statements hold is charged to the clients' total.
  call::Scope call_{std::make_shared<call::Holder>(), -1, true};
  std::unique_ptr<Session> session_;
};

TEST_F(ResultBoundTest, AResultPastTheBoundIsRefusedAndUndoneWhereverItRuns) {
  // A change sends its rows once it is done: there the refusal comes after it ran.
  const std::string change = "insert into notes select g from generate_series(1, 100) g returning id, repeat('x', 100000)";
  struct Case {
    const char* name;
    bool in_transaction;
    bool read_only;
    std::string sql;
    int notes_after;  // the rows of notes the session sees after the refusal
  };
  const Case cases[] = {
      {"query, no transaction", false, false, kPastBound, 0},
      {"query in a transaction", true, false, kPastBound, 1},
      {"client query, no transaction", false, true, kPastBound, 0},
      {"client query in a transaction", true, true, kPastBound, 1},
      {"change, first of its transaction", false, false, change, 0},
      // The change stays in the transaction (its savepoint went with the round trip); the
      // session goes on and the client's rollback undoes it.
      {"change in a transaction", true, false, change, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.in_transaction) Run(*session_, "insert into notes values (-1)");
    Query q(session_.get());
    q.SetReadOnly(c.read_only);
    q.SetSQL(c.sql);
    const std::string refusal = Refusal([&] { q.Execute(); });
    EXPECT_NE(refusal.find(std::to_string(kBound) + " bytes"), std::string::npos) << refusal;
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(call::MemoryInUse(), 0);
    // The session goes on: the work before the refusal stays, the refused statement left nothing.
    EXPECT_EQ(One(*session_, "select count(*) from notes").AsInteger(), c.notes_after);
    EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
    session_->Rollback();
  }
}

TEST_F(ResultBoundTest, AResultWithinTheBoundIsReadWhole) {
  SetMaxResultBytes(6 * kMiB);
  Query q(session_.get());
  q.SetSQL("select id, t from wide order by id");
  q.Execute();
  int rows = 0;
  for (; !q.Eof(); q.Next()) {
    ++rows;
    EXPECT_EQ(q.Field(1).AsString().size(), 100000u);
  }
  EXPECT_EQ(rows, 50);
  EXPECT_GE(call::MemoryInUse(), 5 * kMiB);  // held while the query holds its rows
  q.Close();
  EXPECT_EQ(call::MemoryInUse(), 0);
}

TEST_F(ResultBoundTest, ResultsHeldAtOnceCountAgainstTheTotal) {
  SetMaxResultBytes(6 * kMiB);
  call::SetMemoryBytes(8 * kMiB);
  Query held(session_.get());
  held.SetSQL("select id, t from wide order by id");  // about 5 MB
  held.Execute();
  auto other = Connect();
  Query second(other.get());
  second.SetSQL("select id, t from wide order by id");
  call::Scope another_user(std::make_shared<call::Holder>(), -1, true);
  const std::string refusal = Refusal([&] { second.Execute(); });
  EXPECT_NE(refusal.find(std::to_string(8 * kMiB) + " bytes"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("all calls at once"), std::string::npos) << refusal;
  held.Close();
  second.Execute();  // room again
  EXPECT_FALSE(second.Eof());
}

TEST_F(ResultBoundTest, APagedCursorsRestPastTheBoundIsLostWithTheRefusalAtARollback) {
  SetMaxResultBytes(kMiB);
  Query paged(session_.get());
  paged.SetSQL("select id, t from wide order by id");
  paged.SetPageSize(2);
  paged.Execute();  // declared in the session's transaction
  EXPECT_EQ(paged.Field(0).AsInteger(), 1);
  session_->Rollback();  // its 48 rows left (4.8 MB) would be read before it
  paged.Next();
  EXPECT_EQ(paged.Field(0).AsInteger(), 2);  // the page already read stays
  paged.Next();
  const std::string refusal = Refusal([&] { paged.Eof(); });
  EXPECT_NE(refusal.find(std::to_string(kMiB) + " bytes"), std::string::npos) << refusal;
  EXPECT_EQ(One(*session_, "select 'x' from dual").AsString(), "x");
}

}  // namespace
}  // namespace talvex::db::testing
