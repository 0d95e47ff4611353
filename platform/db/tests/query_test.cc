/*
 * Tests Query against a live database through DbTest: binding variables by name, statement-set
 * entries and their first use, Forget, value conversion both ways, RETURNING INTO, field metadata,
 * substitution variables, rewriting Oracle forms, the prepared-statement cache, bounds on text
 * size and error messages. The tables and the sequence are created once for the suite, and each
 * test gets a fresh session_ and a docs table holding ids 1 to 3, named one, two and three, with
 * 10, 20 and 30 in the third column, which many expected values rely on. A Query is given a
 * session and text (SetSQL or a StatementDef), declares and sets variables, runs with Execute and
 * is read through Eof, Next and Field.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/statement_set.h"
#include "platform/db/text_bounds.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class QueryTest : public DbTest {
 protected:
  // Run once for the whole suite and committed, so no test may drop these objects. seq_doc is
  // never reset, so its values carry from one test to the next.
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s,
        "create table typed (i integer, n numeric(9,0), big numeric(12,0), f float8, num numeric, "
        "s varchar(100), c char(3), v2 varchar2(10), d date, ts timestamp, b boolean, bl bytea, t text)");
    Run(*s, "create sequence seq_doc");
    // The quoted column name holds '#'; OracleFormsRunAfterRewriting reads it unquoted.
    Run(*s, "create table docs (id integer primary key, name varchar(50), \"doc_prop_value#multi_0\" integer)");
    s->Commit();
  }

  // Committed, so a test that rolls back returns to these three rows rather than to another test's
  // leftovers.
  void SetUp() override {
    session_ = Connect();
    Run(*session_, "delete from typed");
    Run(*session_, "delete from docs");
    Run(*session_, "insert into docs values (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)");
    session_->Commit();
  }

  std::unique_ptr<Session> session_;
};

// Names match regardless of case, and '$' and '#' belong to the name. :Low$ and :low$ are one
// variable. Ids between 2 and 3 give 2 and 3; the second condition, id * 10 = 20, adds only id 2
// again.
TEST_F(QueryTest, BindsVariablesByNameWhereverTheyStand) {
  Query q(session_.get());
  q.SetSQL("select id, name from docs where id between :Low$ and :HIGH#2 or id * 10 = :low$ * 10 order by id");
  q.DeclareVariable("LOW$", otInteger);
  q.DeclareVariable("high#2", otInteger);
  q.SetVariable("low$", 2);
  q.SetVariable("HIGH#2", 3);
  q.Execute();
  std::vector<std::int64_t> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.Field("ID").AsInteger());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3}));
  // RowsProcessed counts the rows the query returned, here 2.
  EXPECT_EQ(q.RowsProcessed(), 2);
}

// A statement set's entry is taken at the first use: whatever touches the text or the
// variables first sees the entry whole, and a later Define or SetSQL acts as on a query
// defined at once.
TEST_F(QueryTest, ADefinedStatementIsWholeAtItsFirstUse) {
  // ID and id are one variable declared twice, so the entry has two variables: ID at index 0 and
  // FLOOR at 1.
  const StatementDef by_id{"qById", "select name from docs where id = :ID and :ID > :Floor",
                           {{"ID", otInteger}, {"FLOOR", otInteger}, {"id", otInteger}}};
  const StatementDef count{"qCount", "select count(*) from docs"};
  struct Case {
    const char* first_use;
    std::function<void(Query&)> use;
  };
  // Each case uses the entry first in a different way, and the steps after it must work the same
  // every time.
  const std::vector<Case> cases = {
      {"SetVariable", [](Query& q) { q.SetVariable("id", 2); }},
      {"SQL", [&](Query& q) { EXPECT_EQ(q.SQL(), by_id.text); }},
      {"VariableCount", [](Query& q) { EXPECT_EQ(q.VariableCount(), 2); }},  // ID declared twice
      {"VariableIndex", [](Query& q) { EXPECT_EQ(q.VariableIndex("floor"), 1); }},
      {"DeclareVariable", [](Query& q) { q.DeclareVariable("EXTRA", otString); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_use);
    Query q(session_.get());
    by_id.DefineOn(q);
    c.use(q);
    // Set again after the first use, so a case that set it first shows it was kept, and one that
    // did not is still complete.
    q.SetVariable("id", 2);
    q.SetVariable("floor", 1);
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsString(), "two");
  }
  Query q(session_.get());
  by_id.DefineOn(q);
  // With id = 1 and floor = 1 the new text needs id - 1 = 1, so the row read is id 2, "two".
  q.SetSQL("select name from docs where id - :FLOOR = :ID");  // the entry's variables stay
  q.SetVariable("id", 1);
  q.SetVariable("floor", 1);
  q.Execute();
  EXPECT_EQ(q.Field(0).AsString(), "two");
  count.DefineOn(q);  // a new entry replaces text and variables
  EXPECT_EQ(q.VariableCount(), 0);
  // id was declared only by the entry just replaced.
  EXPECT_THROW(q.SetVariable("id", 1), DbError);
  q.Execute();
  EXPECT_EQ(q.Field(0).AsInteger(), 3);
}

// Before its first use a query is only its session and its definition: it reads as empty,
// and what it was re-pointed at or redefined as meanwhile is what it runs.
TEST_F(QueryTest, AQueryNotYetUsedReadsEmptyAndRunsWhatItBecameMeanwhile) {
  const StatementDef by_id{"qById", "select name from docs where id = :ID", {{"ID", otInteger}}};
  const StatementDef count{"qCount", "select count(*) from docs"};
  // With no session, the reads below and Close must not fail; they report an inactive, empty
  // query.
  Query q(nullptr);
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_EQ(q.RowsProcessed(), 0);
  EXPECT_EQ(q.Tag(), 0);
  q.Close();
  by_id.DefineOn(q);
  // The second definition replaces the first before any use, so count runs and returns 3.
  count.DefineOn(q);
  q.SetSession(session_.get());
  EXPECT_EQ(q.GetSession(), session_.get());
  q.Execute();
  EXPECT_EQ(q.Field(0).AsInteger(), 3);
}

// An owner whose client left lets its statements forget what they made: an entry's query is
// unused again and runs as its entry on its next use; a query the owner shaped itself (its own
// text or a declaration) keeps that and only loses its result.
TEST_F(QueryTest, ForgetTakesAnEntryBackToUnusedAndKeepsWhatTheOwnerShaped) {
  const StatementDef by_id{"qById", "select name from docs where id = :ID", {{"ID", otInteger}}};
  Query entry(session_.get());
  by_id.DefineOn(entry);
  entry.SetTag(7);
  entry.SetVariable("ID", 1);
  entry.SetReadOnly(true);
  entry.Execute();
  ASSERT_TRUE(entry.Active());
  // After Forget the entry is unused again: not active, not read-only and with ID null, while its
  // session and tag remain.
  entry.Forget();
  EXPECT_FALSE(entry.Active());
  EXPECT_FALSE(entry.ReadOnly());
  EXPECT_EQ(entry.GetSession(), session_.get());
  EXPECT_EQ(entry.Tag(), 7);
  EXPECT_TRUE(entry.GetVariable("ID").IsNull());
  entry.SetVariable("ID", 2);
  entry.Execute();
  EXPECT_EQ(entry.Field(0).AsString(), "two");

  struct Shaping {
    const char* what;
    void (*shape)(Query&);
  };
  const Shaping shapings[] = {
      {"own text", [](Query& q) { q.SetSQL("select name from docs where id = :ID + 1"); }},
      {"declaration", [](Query& q) { q.DeclareVariable("EXTRA", otString); }},
  };
  // A query shaped by its owner keeps its text and its variable values through Forget; only the
  // result goes.
  for (const Shaping& s : shapings) {
    SCOPED_TRACE(s.what);
    Query q(session_.get());
    by_id.DefineOn(q);
    s.shape(q);
    const std::string text = q.SQL();
    q.SetVariable("ID", 1);
    q.Execute();
    q.Forget();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.SQL(), text);
    EXPECT_EQ(q.GetVariable("ID").AsInteger(), 1);
  }
}

TEST_F(QueryTest, ValuesTravelBothWaysWithTheirFieldTypes) {
  struct Case {
    const char* column;
    DataType var_type;
    Value in;
    DataType field_type;
    Value out;
  };
  // The read type can differ from the bound one: numeric(9,0) comes back as an integer and
  // numeric(12,0) as a float, char(3) pads "ab" to "ab ", and text reads as a string.
  const Case cases[] = {
      {"i", otInteger, 42, otInteger, 42},
      {"n", otFloat, 7.0, otInteger, 7},
      {"big", otInteger, 123456789012, otFloat, 123456789012.0},
      {"f", otFloat, 2.5, otFloat, 2.5},
      {"num", otString, "0.125", otFloat, 0.125},
      {"s", otString, "Привет, мир", otString, "Привет, мир"},
      {"c", otCString, "ab", otChar, "ab "},
      {"v2", otString, "x", otString, "x"},
      {"d", otDate, DateTime{43890.25}, otDate, DateTime{43890.25}},
      {"ts", otDate, DateTime{25569.5 + 0.001 / 86400}, otDate, DateTime{25569.5 + 0.001 / 86400}},
      {"b", otBoolean, true, otBoolean, true},
      {"bl", otBLOB, Bytes{0, 1, 255, '\''}, otBLOB, Bytes{0, 1, 255, '\''}},
      {"t", otCLOB, std::string(100000, 'z'), otString, std::string(100000, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string column = c.column;
    Query insert(session_.get());
    insert.SetSQL("insert into typed (" + column + ") values (:v)");
    insert.DeclareVariable("v", c.var_type);
    insert.SetVariable("v", c.in);
    insert.Execute();
    EXPECT_EQ(insert.RowsProcessed(), 1);

    Query select(session_.get());
    select.SetSQL("select " + column + " from typed where " + column + " is not null");
    select.Execute();
    ASSERT_FALSE(select.Eof());
    EXPECT_EQ(select.FieldType(0), c.field_type);
    // Field names come back upper-cased, so the expected name is the column in capitals.
    std::string upper = column;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(select.FieldName(0), upper);
    EXPECT_EQ(select.Field(0), c.out);
  }
}

// s is bound to "" and comes back NULL, as the s_null column confirms. NULL fields read as 0, ""
// and DateTime{0} through the As accessors, while IsNull and FieldIsNull still report NULL.
TEST_F(QueryTest, EmptyTextBindsAsNullAndNullReadsAsNeutralValues) {
  Query insert(session_.get());
  insert.SetSQL("insert into typed (i, s, d, t) values (:i, :s, :d, :t)");
  insert.DeclareVariable("i", otInteger);
  insert.DeclareVariable("s", otString);
  insert.DeclareVariable("d", otDate);
  insert.DeclareVariable("t", otCLOB);
  insert.SetVariable("s", "");
  insert.Execute();  // i, d and t were never set: NULL

  Query q(session_.get());
  q.SetSQL("select i, s, d, t, s is null as s_null from typed");
  q.Execute();
  EXPECT_TRUE(q.Field("S_NULL").AsBoolean());
  for (const char* field : {"i", "s", "d", "t"}) {
    EXPECT_TRUE(q.FieldIsNull(field)) << field;
    EXPECT_TRUE(q.Field(field).IsNull()) << field;
  }
  EXPECT_EQ(q.Field("I").AsInteger(), 0);
  EXPECT_EQ(q.Field("S").AsString(), "");
  EXPECT_EQ(q.Field("D").AsDate(), DateTime{0});
}

TEST_F(QueryTest, ReturningIntoFillsTheVariables) {
  Query q(session_.get());
  q.SetSQL("insert into docs (id, name) values (seq_doc.nextval + 100, upper(:name)) returning id, name into :id, :NEW_NAME");
  q.DeclareVariable("name", otString);
  q.DeclareVariable("id", otInteger);
  q.DeclareVariable("new_name", otString);
  q.SetVariable("name", "four");
  q.Execute();
  EXPECT_EQ(q.RowsProcessed(), 1);
  // 101 needs the first value seq_doc ever gives, 1, plus 100, so no earlier test in the suite may
  // draw from seq_doc.
  EXPECT_EQ(q.GetVariable("ID").AsInteger(), 101);
  EXPECT_EQ(q.GetVariable("NEW_NAME").AsString(), "FOUR");
  // An INSERT with RETURNING INTO fills variables and has no fields.
  EXPECT_EQ(q.FieldCount(), 0);

  Query update(session_.get());
  update.SetSQL("update docs set name = 'x' where id = :id returning seq_doc.currval into :id");
  update.DeclareVariable("id", otInteger);
  update.SetVariable("id", 999);  // no such row: the out variable becomes NULL
  update.Execute();
  EXPECT_EQ(update.RowsProcessed(), 0);
  EXPECT_TRUE(update.GetVariable("id").IsNull());
}

// The trailing ';' in the UPDATE text is accepted. With ids 1 to 4, id > 2 matches 3 and 4: two
// rows into one variable fail.
TEST_F(QueryTest, ReturningIntoOverSeveralRowsFailsAndUndoesItself) {
  Run(*session_, "insert into docs (id, name) values (4, 'four')");  // pending work of the session
  Query update(session_.get());
  update.SetSQL("update docs set name = 'changed' where id > :id returning name into :name;");
  update.DeclareVariable("id", otInteger);
  update.DeclareVariable("name", otString);
  update.SetVariable("id", 2);
  try {
    update.Execute();
    FAIL() << "two rows returned into one variable";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 1422);
    EXPECT_STREQ(e.what(), "ORA-01422: exact fetch returns more than requested number of rows");
  }
  // The failed update leaves no row changed, and the session's pending insert of id 4 is kept.
  EXPECT_EQ(One(*session_, "select count(*) from docs where name = 'changed'").AsInteger(), 0);
  EXPECT_EQ(One(*session_, "select name from docs where id = 4").AsString(), "four");
  // id > 3 now matches only id 4, which becomes "changed".
  update.SetVariable("id", 3);  // one row: fine
  update.Execute();
  EXPECT_EQ(update.GetVariable("name").AsString(), "changed");
}

// FieldSourceOf gives the table's oid and the column's attnum for a plain column; id is the first
// column of docs. Expressions and constants give 0 for both, and index 4 is past the four fields
// and throws.
TEST_F(QueryTest, FieldsNameTheTableColumnTheyRead) {
  Query q(session_.get());
  q.SetSQL("select name as label, id, id + 1 as next, 'x' as k from docs where id = 1");
  q.Execute();
  Query catalog(session_.get());
  catalog.SetSQL("select 'docs'::regclass::oid as t, (select attnum from pg_attribute where "
                 "attrelid = 'docs'::regclass and attname = 'name') as n");
  catalog.Execute();
  const auto docs = static_cast<std::uint32_t>(catalog.Field("T").AsInteger());
  const int name_column = static_cast<int>(catalog.Field("N").AsInteger());
  EXPECT_EQ(q.FieldSourceOf(0).table, docs);
  EXPECT_EQ(q.FieldSourceOf(0).column, name_column);
  EXPECT_EQ(q.FieldSourceOf(1).table, docs);
  EXPECT_EQ(q.FieldSourceOf(1).column, 1);
  for (int expression : {2, 3}) {
    EXPECT_EQ(q.FieldSourceOf(expression).table, 0u);
    EXPECT_EQ(q.FieldSourceOf(expression).column, 0);
  }
  EXPECT_THROW(q.FieldSourceOf(4), DbError);
}

// Rows already returned stay readable after a commit and after the table is emptied by another
// statement.
TEST_F(QueryTest, ResultsSurviveACommitAndOtherStatements) {
  Query cursor(session_.get());
  cursor.SetSQL("select id from docs order by id");
  cursor.Execute();
  EXPECT_EQ(cursor.Field(0).AsInteger(), 1);
  cursor.Next();
  session_->Commit();
  Run(*session_, "delete from docs");
  session_->Commit();
  EXPECT_EQ(cursor.Field(0).AsInteger(), 2);
  cursor.Next();
  EXPECT_EQ(cursor.Field(0).AsInteger(), 3);
  cursor.Next();
  EXPECT_TRUE(cursor.Eof());
}

TEST_F(QueryTest, SubstitutionVariablesReplaceTheirNameInTheText) {
  Query q(session_.get());
  // Both :SUBST and &ORDER_BY name substitution variables, whose value replaces the name in the
  // text before it runs.
  q.SetSQL("select id from docs where id > :min :SUBST &ORDER_BY");
  q.DeclareVariable("min", otInteger);
  q.DeclareSubstitution("subst");
  q.DeclareSubstitution("order_by");
  q.SetVariable("min", 0);
  q.SetVariable("subst", "and name <> 'two'");
  q.SetVariable("order_by", "order by id desc");
  q.Execute();
  // With name <> 'two' and descending order, ids 3 and 1 remain, 3 first.
  EXPECT_EQ(q.Field(0).AsInteger(), 3);
  EXPECT_EQ(q.RowsProcessed(), 2);

  q.SetVariable("subst", Value());  // NULL: the empty text
  q.Execute();
  EXPECT_EQ(q.RowsProcessed(), 3);
}

// Each statement uses an Oracle form: DELETE without FROM, the quoted upper-case "DOCS", the
// unquoted '#' column, dual, sysdate and to_date. After id 1 is deleted the sum is 20 + 30 = 50,
// and nextval and currval read the same value in one row, giving 0.
TEST_F(QueryTest, OracleFormsRunAfterRewriting) {
  Run(*session_, "delete docs where id = 1");
  EXPECT_EQ(One(*session_, "select count(*) from \"DOCS\"").AsInteger(), 2);
  EXPECT_EQ(One(*session_, "select sum(doc_prop_value#multi_0) from docs").AsInteger(), 50);
  EXPECT_EQ(One(*session_, "select seq_doc.nextval - seq_doc.currval from dual").AsInteger(), 0);
  EXPECT_EQ(One(*session_, "select 1 from dual where sysdate > to_date('2000-01-01', 'YYYY-MM-DD')").AsInteger(), 1);
  EXPECT_EQ(One(*session_, "select sysdate from dual").kind(), Value::Kind::kDate);
}

TEST_F(QueryTest, RepeatedStatementsKeepGivingTheRightRows) {
  // The second run prepares the statement, later ones reuse it; more texts than the session keeps
  // prepared push the oldest out.
  Query q(session_.get());
  q.DeclareVariable("id", otInteger);
  // 300 texts, each run for three ids, go past the 256 statements the count below shows the
  // session keeps.
  for (int text = 0; text < 300; ++text) {
    q.SetSQL("select name, " + std::to_string(text) + " from docs where id = :id");
    for (int id : {1, 2, 3}) {
      q.SetVariable("id", id);
      q.Execute();
      // ASSERT stops the test at the first wrong row instead of reporting up to 900 failures.
      ASSERT_EQ(q.Field(0).AsString(), id == 1 ? "one" : id == 2 ? "two" : "three");
      ASSERT_EQ(q.Field(1).AsInteger(), text);
    }
  }
  // Each text ran three times: prepared once, and no more of them kept than the cache holds.
  EXPECT_EQ(One(*session_, "select count(*) from pg_prepared_statements where statement like '%from docs where id%'")
                .AsInteger(),
            256);
}

TEST_F(QueryTest, PreparedStatementRunsAfterItsTableChangedShape) {
  // Changed by another session while this one has no transaction open, or by this one inside
  // its transaction with work pending (which must stay).
  for (const bool same_session : {false, true}) {
    SCOPED_TRACE(same_session ? "altered in the session's transaction" : "altered by another session");
    auto other = Connect();
    Run(*other, "create table shapes (id integer)");
    Run(*other, "insert into shapes values (1)");
    other->Commit();
    Query q(session_.get());
    q.SetSQL("select * from shapes where id = :id");
    q.DeclareVariable("id", otInteger);
    q.SetVariable("id", 1);
    // The third run uses the statement prepared at the second, before the table changes.
    for (int run = 0; run < 3; ++run) q.Execute();  // prepared at the second run
    ASSERT_EQ(q.FieldCount(), 1);
    if (same_session) {
      Run(*session_, "insert into docs values (7, 'pending', 0)");
      Run(*session_, "alter table shapes add column name varchar(10) default 'x'");
    } else {
      Run(*other, "alter table shapes add column name varchar(10) default 'x'");
      other->Commit();
    }
    // The prepared statement no longer fits the table; the next runs must still return both
    // columns.
    for (int run = 0; run < 2; ++run) {  // prepared again at the second run
      q.Execute();
      ASSERT_EQ(q.FieldCount(), 2);
      EXPECT_EQ(q.Field("NAME").AsString(), "x");
    }
    if (same_session) {
      // Recovering from the changed table must not roll back the session's pending work.
      EXPECT_EQ(One(*session_, "select name from docs where id = 7").AsString(), "pending");
    }
    // In the same-session case the ALTER holds its lock until this rollback, so it must come
    // before the other session drops the table.
    session_->Rollback();
    Run(*other, "drop table shapes");
    other->Commit();
  }
}

// pg_backend_pid reports the connection the query ran on, which must match Sid of the session in
// use.
TEST_F(QueryTest, RepointsToAnotherSession) {
  auto other = Connect();
  Query q(session_.get());
  q.SetSQL("select pg_backend_pid() from dual");
  q.Execute();
  EXPECT_EQ(q.Field(0).AsInteger(), session_->Sid());
  q.SetSession(other.get());
  // Moving the query to another session drops its result.
  EXPECT_FALSE(q.Active());
  q.Execute();
  EXPECT_EQ(q.Field(0).AsInteger(), other->Sid());
  q.SetTag(1000);
  EXPECT_EQ(q.Tag(), 1000);
}

TEST_F(QueryTest, VariablesCanBeRedeclaredListedAndDeleted) {
  Query q(session_.get());
  q.DeclareVariable("x", otInteger);
  // Values are converted to the declared type: "12" becomes the integer 12, and 2.5 below becomes
  // the string "2.5".
  q.SetVariable("X", "12");
  EXPECT_EQ(q.GetVariable("x"), Value(12));
  // Redeclaring under any case replaces the variable, takes the new spelling of the name and sets
  // the value back to NULL.
  q.DeclareVariable("X", otString);  // replaces the first one
  EXPECT_EQ(q.VariableCount(), 1);
  EXPECT_EQ(q.VariableName(0), "X");
  EXPECT_EQ(q.VariableType("x"), otString);
  EXPECT_TRUE(q.GetVariable("x").IsNull());
  q.SetVariable("x", 2.5);
  EXPECT_EQ(q.GetVariable("x"), Value("2.5"));
  q.DeleteVariables();
  EXPECT_EQ(q.VariableCount(), 0);
  EXPECT_EQ(q.VariableIndex("x"), -1);
}

// `head` + a comment + `tail`, `size` bytes in all.
std::string Padded(const std::string& head, const std::string& tail, std::size_t size) {
  return head + "/*" + std::string(size - head.size() - tail.size() - 4, 'x') + "*/" + tail;
}

// The check is against the text's size in bytes: a statement may hold kMaxStatementBytes and a
// PL/SQL block kMaxBlockBytes, and one byte more is refused.
TEST_F(QueryTest, TextsPastTheirBoundsAreRefusedBeforeTheyTravel) {
  struct Case {
    std::string sql;
    std::string substitution;  // the value of :S, a substitution variable, when not empty
    std::string refusal;       // empty: the text runs
  };
  const std::string past = " is longer than the ";
  // "select 1 &S" is 11 bytes. Replacing the two-byte &S with kMaxStatementBytes bytes gives
  // kMaxStatementBytes + 9, so the refusal counts the text with its substitutions.
  const Case cases[] = {
      {Padded("select 1 ", "", kMaxStatementBytes), "", ""},
      {Padded("select 1 ", "", kMaxStatementBytes + 1), "",
       "SQL text of " + std::to_string(kMaxStatementBytes + 1) + " bytes" + past + std::to_string(kMaxStatementBytes)},
      {"select 1 &S", Padded("", "", kMaxStatementBytes),
       "SQL text with its substitutions of " + std::to_string(kMaxStatementBytes + 9) + " bytes" + past},
      {Padded("begin null; ", " end;", kMaxBlockBytes), "", ""},
      {Padded("begin null; ", " end;", kMaxBlockBytes + 1), "",
       "PL/SQL block of " + std::to_string(kMaxBlockBytes + 1) + " bytes" + past + std::to_string(kMaxBlockBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.size());
    Query q(session_.get());
    q.SetSQL(c.sql);
    if (!c.substitution.empty()) {
      q.DeclareSubstitution("S");
      q.SetVariable("S", c.substitution);
    }
    if (c.refusal.empty()) {
      q.Execute();
      continue;
    }
    // Refused each time, and nothing reaches the connection.
    const std::uint64_t used = session_->LastUse();
    // Refused on a second attempt as well, so a refusal does not leave anything behind that lets
    // the text through later.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        q.Execute();
        ADD_FAILURE() << "ran";
      } catch (const DbError& e) {
        // Only the start of the message is compared: the substitution case leaves out the limit.
        EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
      }
    }
    // An unchanged LastUse shows that no attempt reached the connection.
    EXPECT_EQ(session_->LastUse(), used);
  }
}

TEST_F(QueryTest, BadInputGivesAClearError) {
  Query q(session_.get());
  auto message = [](auto&& action) -> std::string {
    try {
      action();
    } catch (const DbError& e) {
      return std::string("DbError: ") + e.what();
    } catch (const OracleError& e) {
      return std::string("OracleError: ") + e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { q.DeclareVariable("", otString); }),
            "DbError: You cannot declare a variable with an empty name");
  EXPECT_EQ(message([&] { q.DeclareVariable("c", static_cast<DataType>(999)); }),
            "DbError: Unsupported variable type");
  EXPECT_EQ(message([&] { q.SetVariable("nope", 1); }), "DbError: Unknown variable: nope");
  EXPECT_EQ(message([&] { q.GetVariable("nope"); }), "DbError: Unknown variable: nope");
  q.DeclareVariable("n", otInteger);
  EXPECT_EQ(message([&] { q.SetVariable("n", "abc"); }), "DbError: Wrong value for variable N: Not a number: 'abc'");
  q.DeclareVariable("d", otDate);
  EXPECT_EQ(message([&] { q.SetVariable("d", true); }), "DbError: Wrong value for variable D: The value is not a date");

  // The unterminated quote is reported as a DbError, not as an error from the server.
  q.SetSQL("select 'abc from dual");
  EXPECT_EQ(message([&] { q.Execute(); }), "DbError: Unterminated quoted string in SQL text");
  // libpq reads texts up to a NUL: the statement or the value would be cut short unseen.
  q.SetSQL(std::string("select id from docs\0 where id = 1", 33));
  EXPECT_EQ(message([&] { q.Execute(); }), "DbError: SQL text holds a NUL character");
  q.SetSQL("select :t from dual");
  q.DeclareVariable("t", otString);
  q.SetVariable("t", std::string("a\0b", 3));
  EXPECT_EQ(message([&] { q.Execute(); }), "DbError: A text value cannot hold a NUL character");
  // COPY would leave the connection waiting for data that never comes.
  for (const char* copy : {"copy docs to stdout", "COPY docs (id) FROM STDIN"}) {
    q.SetSQL(copy);
    EXPECT_EQ(message([&] { q.Execute(); }), "DbError: COPY from or to the client is not supported") << copy;
  }
  // An undeclared bind is reported as an OracleError, unlike the DbErrors above.
  q.SetSQL("select :undeclared from dual");
  EXPECT_EQ(message([&] { q.Execute(); }), "OracleError: ORA-01008: not all variables bound");
  q.DeclareVariable("c", otCursor);
  EXPECT_EQ(message([&] { q.SetVariable("c", 1); }),
            "DbError: Variable C takes an instance (BindObject, BindCursor), not a value");
  EXPECT_EQ(message([&] { q.BindObject("c", nullptr); }), "DbError: Variable C is not an object variable");
  q.SetSQL("select :c from dual");
  EXPECT_EQ(message([&] { q.Execute(); }), "DbError: Cursor variable C can only be bound in a PL/SQL block");

  q.SetSQL("select id from docs where id = 1");
  q.Execute();
  EXPECT_EQ(message([&] { q.Field("missing"); }), "DbError: Field missing does not exist");
  EXPECT_EQ(message([&] { q.Field(5); }), "DbError: Field index out of range: 5");
  // Next past the single row leaves no current row, though the fields still exist.
  q.Next();
  EXPECT_EQ(message([&] { q.Field(0); }), "DbError: No current row");
  q.Close();
  // After Close there are no fields, so index 0 is out of range.
  EXPECT_EQ(message([&] { q.Field(0); }), "DbError: Field index out of range: 0");
}

}  // namespace
}  // namespace talvex::db::testing
