// Row arrays: a query's rows out as variants, a client row's values in as binds.
#include "server/core/tables/row_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/session_suite.h"

namespace talvex::core {
namespace {

// The fixture adds nothing to SessionSuite; the tests use it for its session.
class RowArrayTest : public talvex::testing::SessionSuite {};

// Each row becomes a variant array of its field values: integer, double, wide string, date, and a
// double for a bigint past 32 bits. Every field of the null row is left Empty, not Null.
TEST_F(RowArrayTest, RowsCarryTheFieldsValuesAndNullsUnassigned) {
  db::Query q(session_.get());
  q.SetSQL("select * from (values (1, 2.5, 'один', date '2024-02-29', 5000000000::bigint),"
           " (null, null, null, null, null)) t(a, b, c, d, e)");
  Variant list;
  ASSERT_EQ(QueryToRowArray(q, list), 2);
  ASSERT_TRUE(list.IsVariantArray());
  ASSERT_EQ(list.Elements().size(), 2u);
  // The outer list is zero-based.
  EXPECT_EQ(list.LowBound(), 0);
  const std::vector<Variant>& first = list.Elements()[0].Elements();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0].type(), VarType::kInteger);
  EXPECT_EQ(first[0].ToInt32(), 1);
  EXPECT_EQ(first[1].type(), VarType::kDouble);
  EXPECT_DOUBLE_EQ(first[1].ToDouble(), 2.5);
  EXPECT_EQ(first[2].type(), VarType::kOleStr);
  EXPECT_EQ(first[2].ToString(), "один");
  EXPECT_EQ(first[3].type(), VarType::kDate);
  EXPECT_EQ(first[4].type(), VarType::kDouble);  // past 32 bits
  EXPECT_DOUBLE_EQ(first[4].ToDouble(), 5000000000.0);
  for (const Variant& cell : list.Elements()[1].Elements()) EXPECT_TRUE(cell.IsEmpty());
}

// QueryToRowArray throws on a failing statement and leaves `list` with its earlier value.
TEST_F(RowArrayTest, AFailureLeavesTheListAsItWas) {
  db::Query q(session_.get());
  q.SetSQL("select 1 from no_such_table");
  Variant list("untouched");
  EXPECT_ANY_THROW(QueryToRowArray(q, list));
  EXPECT_EQ(list.ToString(), "untouched");
}

// RowElement indexes from the array's own low bound, here 1. Indexes 1 and 2 are valid while 0 and
// 3 throw, and so does a variant that is not an array.
TEST(RowArray, ElementsAreReadFromTheLowBound) {
  const Variant row = Variant::VariantArray({Variant(7), Variant("x")}, 1);
  EXPECT_EQ(RowElement(row, 1).ToInt32(), 7);
  EXPECT_EQ(RowElement(row, 2).ToString(), "x");
  EXPECT_THROW(RowElement(row, 0), VariantError);
  EXPECT_THROW(RowElement(row, 3), VariantError);
  EXPECT_THROW(RowElement(Variant(5), 0), VariantError);
}

// Empty and Null both bind as a database null. Scalars carry their value over: a smallint becomes
// an int, wide text becomes a string and a date becomes a DateTime. A variant array cannot be
// bound and throws.
TEST(RowArray, ValuesBindAsThemselvesAndEmptyAsNull) {
  EXPECT_TRUE(BindValue(Variant()).IsNull());
  EXPECT_TRUE(BindValue(Variant::Null()).IsNull());
  EXPECT_EQ(BindValue(Variant(42)), db::Value(42));
  EXPECT_EQ(BindValue(Variant::Smallint(-3)), db::Value(-3));
  EXPECT_EQ(BindValue(Variant(1.5)), db::Value(1.5));
  EXPECT_EQ(BindValue(Variant("текст")), db::Value("текст"));
  EXPECT_EQ(BindValue(Variant::WideText("w")), db::Value("w"));
  EXPECT_EQ(BindValue(Variant::Date(45000.5)), db::Value(db::DateTime{45000.5}));
  EXPECT_THROW(BindValue(Variant::VariantArray({Variant(1)})), VariantError);
}

}  // namespace
}  // namespace talvex::core
