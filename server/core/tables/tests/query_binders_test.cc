// The binders between a request table's parameter blocks and statements, against a database of
// the suite's own.
#include "server/core/tables/query_binders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/session_suite.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

struct CellSpec {
  uint8_t kind;
  Variant value;  // unused for akNull and akNested
};

// A request whose row 0 holds the cells; cell 0 is the operation word, so blocks start at 1.
TAnyArray Request(const std::vector<CellSpec>& cells) {
  std::vector<uint8_t> kinds = {akString};
  for (const CellSpec& c : cells) kinds.push_back(c.kind);
  TAnyArray table = TAnyArray::CreateTyped(kinds, NullAware::kOn);
  table.SetCount(1);
  table.SetValue(0, 0, Variant("SELECT"));
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].kind != akNull && cells[i].kind != akNested) {
      table.SetValue(0, static_cast<int32_t>(i + 1), cells[i].value);
    }
  }
  return table;
}

CellSpec Int(int32_t v) { return {akInteger, Variant(v)}; }
CellSpec Text(const char* v) { return {akString, Variant(v)}; }
CellSpec Null() { return {akNull, Variant()}; }

// The message of what `f` throws, or "" when it throws nothing.
template <typename F>
std::string Thrown(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class QueryBindersTest : public talvex::testing::SessionSuite {
 protected:
  static void SetUpTestSuite() {
    SessionSuite::SetUpTestSuite();
    Prepare({"create table binder_names (name varchar(10))",
             "insert into binder_names values ('a'), ('b'), ('c')"});
  }

  // The text of the first field of `sql`'s first row.
  static std::string FirstValue(db::Query& q) {
    q.Execute();
    return q.Field(0).AsString();
  }

};

TEST_F(QueryBindersTest, BlocksBindTheirVariablesByCellKind) {
  struct Case {
    const char* what;
    std::vector<CellSpec> block;
    int32_t query_result, data_set_result;
    const char* sql;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"three cells", {Int(3), Text("ID"), Int(42)}, 3, 4, "select :ID * 2", "84"},
      {"block (1)", {Int(1), Text("pad")}, 1, 2, "select 'none'", "none"},
      {"block (2, X) takes the next cell", {Int(2), Text("X"), Int(5)}, 2, 3, "select :X + 1", "6"},
      {"negative length", {Int(-3), Text("X"), Int(5)}, -3, -2, "select 'none'", "none"},
      {"two pairs", {Int(5), Text("A"), Int(1), Text("B"), Text("two")}, 5, 6, "select :A || :B", "1two"},
      {"byte as its decimal text", {Int(3), Text("B"), {akByte, Variant(200)}}, 3, 4, "select :B || '!'", "200!"},
      {"float", {Int(3), Text("F"), {akFloat, Variant(2.5)}}, 3, 4, "select :F", "2.5"},
      {"text", {Int(3), Text("S"), Text("слово")}, 3, 4, "select :S || '.'", "слово."},
      {"date", {Int(3), Text("D"), {akDateTime, Variant::Date(45351.5)}}, 3, 4,
       "select to_char(cast(:D as timestamp), 'YYYY-MM-DD HH24:MI')", "2024-02-29 12:00"},
      {"date 0 binds NULL", {Int(3), Text("D"), {akDateTime, Variant::Date(0)}}, 3, 4,
       "select coalesce(to_char(cast(:D as timestamp), 'YYYY'), 'null')", "null"},
      {"akNull binds no value", {Int(3), Text("N"), Null()}, 3, 4, "select coalesce(:N, 'null')", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TAnyArray request = Request(c.block);
    db::Query q(session_.get());
    q.SetSQL(c.sql);
    EXPECT_EQ(BindQueryParams(request, q, 1), c.query_result);
    EXPECT_EQ(FirstValue(q), c.value);
    db::Query ds(session_.get());
    ds.SetSQL(c.sql);
    ds.DeclareVariable("STALE", db::otInteger);
    EXPECT_EQ(BindDataSetParams(request, ds, 1), c.data_set_result);
    EXPECT_EQ(ds.VariableIndex("STALE"), -1);
    EXPECT_EQ(FirstValue(ds), c.value);
  }
}

TEST_F(QueryBindersTest, VariableTypesFollowTheCellKinds) {
  const TAnyArray request = Request({Int(13), Text("I"), Int(1), Text("B"), {akByte, Variant(1)},
                                     Text("F"), {akFloat, Variant(1.0)}, Text("S"), Text("s"),
                                     Text("D"), {akDateTime, Variant::Date(1)}, Text("N"), Null()});
  db::Query q(session_.get());
  BindQueryParams(request, q, 1);
  const std::vector<std::pair<const char*, db::DataType>> expected = {
      {"I", db::otInteger}, {"B", db::otCString}, {"F", db::otFloat},
      {"S", db::otString},  {"D", db::otDate},    {"N", db::otString}};
  for (const auto& [name, type] : expected) EXPECT_EQ(q.VariableType(name), type) << name;
  EXPECT_EQ(AnyArrayTypeToOracleType(akNested, db::otLong), db::otLong);
}

TEST_F(QueryBindersTest, SubstIsSubstitutedForDataSetsAndOneForQueries) {
  const TAnyArray request = Request({Int(3), Text("SUBST"), Text("binder_names")});
  db::Query ds(session_.get());
  ds.SetSQL("select count(*) from :SUBST");
  BindDataSetParams(request, ds, 1);
  EXPECT_EQ(ds.VariableType("SUBST"), db::otSubst);
  EXPECT_EQ(FirstValue(ds), "3");

  db::Query q(session_.get());
  q.SetSQL("select :SUBST");
  BindQueryParams(request, q, 1);
  EXPECT_EQ(q.VariableType("SUBST"), db::otString);
  EXPECT_EQ(FirstValue(q), "1");

  // Exact case: "Subst" is an ordinary variable to both.
  const TAnyArray lower = Request({Int(3), Text("Subst"), Text("binder_names")});
  db::Query other(session_.get());
  other.SetSQL("select :Subst");
  BindDataSetParams(lower, other, 1);
  EXPECT_EQ(FirstValue(other), "binder_names");
}

TEST_F(QueryBindersTest, BadBlocksAreRefused) {
  const char* kPastEnd = "AnyArray column index [0; 3] is out of bounds";
  struct Case {
    const char* what;
    std::vector<CellSpec> block;
    const char* query_error;
    const char* data_set_error;
  };
  const std::vector<Case> cases = {
      {"block (2, X) without its value cell", {Int(2), Text("X")}, kPastEnd, kPastEnd},
      {"length past the last cell", {Int(5), Text("X"), Int(1)}, "AnyArray column index [0; 4] is out of bounds",
       "AnyArray column index [0; 4] is out of bounds"},
      {"a nested table", {Int(3), Text("T"), {akNested, Variant()}}, "Parameter T: a cell of kind 5 cannot be bound",
       "Parameter T: a cell of kind 5 cannot be bound"},
      {"an empty name", {Int(3), Null(), Int(1)}, "You cannot declare a variable with an empty name",
       "You cannot declare a variable with an empty name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TAnyArray request = Request(c.block);
    db::Query q(session_.get());
    EXPECT_EQ(Thrown([&] { BindQueryParams(request, q, 1); }), c.query_error);
    EXPECT_EQ(Thrown([&] { BindDataSetParams(request, q, 1); }), c.data_set_error);
  }
}

TEST_F(QueryBindersTest, NoBlockWhereTheStartColumnSaysNone) {
  const TAnyArray request = Request({Int(3), Text("ID"), Int(42)});  // columns 0..3
  db::Query q(session_.get());
  for (int32_t a : {-1, 3, 4}) EXPECT_EQ(BindQueryParams(request, q, a), -1) << a;
  EXPECT_EQ(BindDataSetParams(request, q, 4), -1);
  EXPECT_EQ(q.VariableCount(), 0);
  EXPECT_EQ(Thrown([&] { BindDataSetParams(request, q, -1); }), "AnyArray column index [0; -1] is out of bounds");
  EXPECT_EQ(DeclareQueryParams(request, q, -1), -1);
  EXPECT_EQ(DeclareQueryParams(request, q, 3), -1);
  Variant out("untouched");
  ReadQueryParams(request, q, -1, out);
  ReadQueryParams(request, q, 3, out);
  EXPECT_EQ(out.ToString(), "untouched");
}

TEST_F(QueryBindersTest, OutputsComeBackAsIntegersOrText) {
  // In-out through the binder (the cell kinds type them) and declared output names (strings).
  const TAnyArray request =
      Request({Int(11), Text("I"), Int(0), Text("F"), {akFloat, Variant(0.0)}, Text("OUT"), Null(),
               Text("NONE"), Null(), Text("D"), {akDateTime, Variant::Date(0)}, Int(2), Text("A"), Text("B")});
  db::Query q(session_.get());
  q.SetSQL(
      "begin :I := 7; :F := 2.5; :OUT := 'out'; :NONE := null; :D := timestamp '2024-02-29 13:45:10';"
      " :A := 'a'; :B := null; end;");
  EXPECT_EQ(BindQueryParams(request, q, 1), 11);
  EXPECT_EQ(DeclareQueryParams(request, q, 12), 13);
  EXPECT_EQ(q.VariableType("A"), db::otString);
  q.Execute();

  Variant out;
  ReadQueryParams(request, q, 1, out);
  TAnyArray read = TAnyArray::CreateFromVariant(out, true, NullAware::kOn);
  ASSERT_EQ(read.Count(), 1);
  const std::vector<uint8_t> kinds = {akInteger, akString, akString, akString, akString};
  const std::vector<std::string> texts = {"7", "2.5", "out", "", "29.02.2024 13:45:10"};
  ASSERT_EQ(read.TypesCount(), 5);
  for (int32_t col = 0; col < 5; ++col) {
    EXPECT_EQ(read.Types(col), kinds[static_cast<size_t>(col)]) << col;
    EXPECT_EQ(VarToStr(read.GetValue(0, col)), texts[static_cast<size_t>(col)]) << col;
  }
  EXPECT_EQ(read.GetValue(0, 0).ToInt32(), 7);

  const TAnyArray nothing = Request({Int(1), Text("pad")});
  EXPECT_EQ(Thrown([&] { ReadQueryParams(nothing, q, 1, out); }),
            "For initialize AnyArray you must declare >0 types descriptors");
}

}  // namespace
}  // namespace talvex::core
