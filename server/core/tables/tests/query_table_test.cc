// Query results as variant tables, against a database of the suite's own.
#include "server/core/tables/query_table.h"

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

// The fixture shares one session suite whose table holds two rows: one with every column filled
// and one with every column null, read by the tests below.
class QueryTableTest : public talvex::testing::SessionSuite {
 protected:
  static void SetUpTestSuite() {
    // SetUpTestSuite is static, so this version hides the base's; calling it first keeps the base
    // suite's own setup from being skipped.
    SessionSuite::SetUpTestSuite();
    Prepare(
        {"create table query_table_rows (id numeric(9), amount numeric(10, 2), name varchar(20),"
         " made date, big bigint, picture bytea)",
         "insert into query_table_rows values (1, 2.5, 'один', date '2024-02-29', 5, null),"
         " (null, null, null, null, null, null)"});
  }

  // Runs `sql` through QueryToAnyArray; the table read back from its image.
  TAnyArray Run(const std::string& sql, int32_t& result) {
    db::Query q(session_.get());
    q.SetSQL(sql);
    // The image starts as a known string so that the failure branch can check that QueryToAnyArray
    // leaves its out-parameter alone when it answers a negative value.
    Variant image = Variant("untouched");
    // -201 is the value QueryToAnyArray is told to answer on failure, and the failure test expects
    // exactly it back.
    result = QueryToAnyArray(q, image, -201);
    // On failure an empty null-aware table is returned, so a caller that only checks `result`
    // still gets a usable object.
    if (result < 0) {
      EXPECT_EQ(image.ToString(), "untouched");
      return TAnyArray(NullAware::kOn);
    }
    return TAnyArray::CreateFromVariant(image, true, NullAware::kOn);
  }
};

// Ordering by id with nulls last puts the filled row at index 0 and the null row at index 1. The
// kinds come from the fields: numeric(9) becomes integer, numeric(10, 2) becomes float, varchar
// becomes string and date becomes datetime.
TEST_F(QueryTableTest, RowsKeepTheirFieldKindsAndNullsBecomeNeutralValues) {
  int32_t result = 0;
  TAnyArray table =
      Run("select id, amount, name, made from query_table_rows order by id nulls last", result);
  // The answer is the number of rows written, here both rows.
  ASSERT_EQ(result, 2);
  ASSERT_EQ(table.TypesCount(), 4);
  EXPECT_EQ(table.Types(0), akInteger);
  EXPECT_EQ(table.Types(1), akFloat);
  EXPECT_EQ(table.Types(2), akString);
  EXPECT_EQ(table.Types(3), akDateTime);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 1);
  EXPECT_DOUBLE_EQ(table.GetValue(0, 1).ToDouble(), 2.5);
  EXPECT_EQ(table.GetValue(0, 2).ToString(), "один");
  EXPECT_DOUBLE_EQ(table.GetValue(0, 3).ToDate(), 45351);  // 29 February 2024
  // The null row's integer, float and string cells become 0, 0.0 and "", not Null.
  EXPECT_EQ(table.GetValue(1, 0).ToInt32(), 0);
  EXPECT_DOUBLE_EQ(table.GetValue(1, 1).ToDouble(), 0);
  EXPECT_EQ(table.GetValue(1, 2).ToString(), "");
  EXPECT_TRUE(table.GetValue(1, 3).IsNull());  // a zero date reads back as Null
}

// `result` starts at -1, so a 0 proves that the function wrote it. The column kinds come from the
// fields even when there are no rows.
TEST_F(QueryTableTest, NoRowsGiveATypedEmptyTable) {
  int32_t result = -1;
  TAnyArray table = Run("select id, name from query_table_rows where 1 = 0", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(table.TypesCount(), 2);
  EXPECT_EQ(table.Count(), 0);
}

// The three statements fail at different stages: execution, the choice of kind and the range of a
// cell. Each must answer -201, and Run then checks that the image still reads "untouched".
TEST_F(QueryTableTest, FailuresAnswerTheErrorValueAndLeaveTheOutAlone) {
  const char* failing[] = {
      "select nothing from nowhere",                // the database refuses
      "select picture from query_table_rows",       // a field without a column kind
      "select big * 1000000000 from query_table_rows",  // beyond a 32-bit cell
  };
  for (const char* sql : failing) {
    int32_t result = 0;
    Run(sql, result);
    EXPECT_EQ(result, -201) << sql;
    // Each failure is rolled back before the next statement runs on the same session.
    session_->Rollback();
  }
}

// A field without a column kind makes QueryFieldKinds throw EAnyArrayTypeError, whose message
// gives the field name in upper case and its type code. If nothing is thrown, ADD_FAILURE fails
// the case.
TEST_F(QueryTableTest, FieldsWithoutAKindAreRefusedByName) {
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"select id, picture from query_table_rows", "Field PICTURE of type 113 has no column kind"},
      {"select true as flag", "Field FLAG of type 252 has no column kind"},
  };
  for (const auto& c : cases) {
    db::Query q(session_.get());
    q.SetSQL(c.sql);
    // The query is executed before QueryFieldKinds reads its fields.
    q.Execute();
    try {
      QueryFieldKinds(q);
      ADD_FAILURE() << c.sql;
    } catch (const EAnyArrayTypeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(QueryTableTest, GivenKindsWriteByteColumnsAndRefuseWhatTheyCannotHold) {
  db::Query q(session_.get());
  q.SetSQL("select 7 as id, 5 as kind, 'x' as name");
  Variant image;
  // With kinds given, the second column is stored as akByte instead of a kind taken from its
  // field. The answer is the row count, 1.
  ASSERT_EQ(QueryToAnyArray(q, {akInteger, akByte, akString}, image), 1);
  TAnyArray table = TAnyArray::CreateFromVariant(image, true, NullAware::kOn);
  EXPECT_EQ(table.Types(1), akByte);
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 5);

  const struct {
    const char* sql;
    std::vector<uint8_t> kinds;
  } refused[] = {
      {"select 256 as kind", {akByte}},                    // past a byte
      {"select -1 as kind", {akByte}},                     // below it
      {"select 1 as id, 2 as kind", {akInteger}},          // fewer kinds than fields
      {"select 1 as id", {akInteger, akByte}},             // more
  };
  // Each refusal throws EAnyArrayError: a value outside 0..255 for a byte, or a count of kinds
  // that differs from the count of fields. `out` still holds its earlier value afterwards.
  for (const auto& c : refused) {
    // The same query object is reused, and SetSQL replaces its statement for each case.
    q.SetSQL(c.sql);
    Variant out = Variant("untouched");
    EXPECT_THROW(QueryToAnyArray(q, c.kinds, out), EAnyArrayError) << c.sql;
    EXPECT_EQ(out.ToString(), "untouched") << c.sql;
  }
}

TEST(OracleTypeToAnyArrayType, EveryListedTypeHasItsKindAndOthersTheFallback) {
  const struct {
    db::DataType type;
    uint8_t kind;
  } cases[] = {
      {db::otInteger, akInteger}, {db::otLong, akInteger},   {db::otFloat, akFloat},
      {db::otNumber, akFloat},    {db::otString, akString},  {db::otChar, akString},
      {db::otCLOB, akString},     {db::otDate, akDateTime},  {db::otBLOB, 77},
      {db::otBoolean, 77},        {db::otCursor, 77},        {db::otObject, 77},
  };
  // Integer and long map to akInteger, float and number to akFloat, the three text types to
  // akString and date to akDateTime. Every other listed type gets the fallback argument, here 77.
  for (const auto& c : cases) EXPECT_EQ(OracleTypeToAnyArrayType(c.type, 77), c.kind) << c.type;
}

// Unlike QueryToAnyArray, QueryToReportTables takes every field. The bigint and the large product
// become akFloat, the boolean becomes akByte and bytea becomes akString. It also fills `names`
// with one row of upper-case field names.
TEST_F(QueryTableTest, ReportTablesTakeAnyFieldWithItsNamesRow) {
  db::Query q(session_.get());
  q.SetSQL("select id, amount, name, made, big, big * 1000000000 as total,"
           " id = 1 as flag, picture, id as name from query_table_rows order by id nulls last");
  q.Execute();
  // `list` starts as a string to show that it is overwritten. `names` is reused by both passes.
  Variant list = Variant("untouched"), names;
  // Both null modes are run to check that the mode given is carried into the table.
  for (const NullAware null_aware : {NullAware::kOn, NullAware::kOff}) {
    // Executing again on each pass makes each pass read the rows from the start.
    q.Execute();
    ASSERT_EQ(QueryToReportTables(q, null_aware, list, names), 2);
    TAnyArray table = TAnyArray::CreateFromVariant(list, true, null_aware);
    EXPECT_EQ(table.null_aware(), null_aware);
    // The second NAME is the first's: its kind and values.
    const std::vector<uint8_t> kinds = {akInteger, akFloat,  akString, akDateTime, akFloat,
                                        akFloat,   akByte,   akString, akString};
    ASSERT_EQ(table.TypesCount(), static_cast<int32_t>(kinds.size()));
    for (int c = 0; c < table.TypesCount(); ++c) EXPECT_EQ(table.Types(c), kinds[c]) << c;
    // 5 × 1000000000 = 5e9, which a 32-bit integer cannot hold, so TOTAL is a float column.
    EXPECT_DOUBLE_EQ(table.GetValue(0, 5).ToDouble(), 5e9);  // past 32 bits
    // `id = 1` is true for the first row and reads back as 1 from its byte column.
    EXPECT_EQ(table.GetValue(0, 6).ToInt32(), 1);
    EXPECT_EQ(table.GetValue(0, 8).ToString(), "один");  // the first field of the name
    // The null row's NAME is "", and the repeated NAME column gives the same.
    EXPECT_EQ(table.GetValue(1, 8).ToString(), "");
    TAnyArray name_row = TAnyArray::CreateFromVariant(names, true, null_aware);
    ASSERT_EQ(name_row.Count(), 1);
    std::vector<std::string> shown;
    for (int c = 0; c < name_row.TypesCount(); ++c) {
      EXPECT_EQ(name_row.Types(c), akString);
      shown.push_back(name_row.GetValue(0, c).ToString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"ID", "AMOUNT", "NAME", "MADE", "BIG", "TOTAL",
                                               "FLAG", "PICTURE", "NAME"}));
  }

  // No rows: the columns and the names all the same.
  q.SetSQL("select id, name from query_table_rows where false");
  q.Execute();
  // With no rows the answer is 0, yet the table still has both column kinds and the names table
  // still has its one row.
  ASSERT_EQ(QueryToReportTables(q, NullAware::kOn, list, names), 0);
  EXPECT_EQ(TAnyArray::CreateFromVariant(list, true, NullAware::kOn).TypesCount(), 2);
  EXPECT_EQ(TAnyArray::CreateFromVariant(names, true, NullAware::kOn).Count(), 1);
}

}  // namespace
}  // namespace talvex::core
