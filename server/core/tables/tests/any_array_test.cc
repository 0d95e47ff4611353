// The table itself: declaring columns, rows, cell conversions and their failures.
#include "server/core/tables/any_array.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvex::core {
namespace {

using ::testing::ThrowsMessage;
using ::testing::HasSubstr;

TEST(AnyArray, OperationsOnAnUntypedTableFail) {
  TAnyArray table(NullAware::kOn);
  TAnyArray other(NullAware::kOn);
  const char* kUntyped = "You must initialize AnyArray types";
  // An untyped table refuses every use that needs columns, each with the same message.
  EXPECT_THAT([&] { table.SetCount(1); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.SetValue(0, 0, 1); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.GetValue(0, 0); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.AddRow({1}); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.GetPackedSize(); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.SaveToBuffer(true); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  EXPECT_THAT([&] { table.SaveToVariant(false); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
  // Assign checks its source, so copying from an untyped table fails too.
  EXPECT_THAT([&] { other.Assign(table); }, ThrowsMessage<EAnyArrayValuesError>(kUntyped));
}

TEST(AnyArray, SetTypesRefusesAnEmptyListAndInvalidKindsLeavingTheTableUntyped) {
  TAnyArray aware = TAnyArray::CreateTyped({akInteger}, NullAware::kOn);
  // Rows exist before the failed call so the checks can show that a refused SetTypes drops them.
  aware.SetCount(3);
  EXPECT_THAT([&] { aware.SetTypes({}); },
              ThrowsMessage<EAnyArrayTypesError>(
                  "For initialize AnyArray you must declare >0 types descriptors"));
  // A refused type list clears the table, leaving no columns and no rows.
  EXPECT_EQ(aware.TypesCount(), 0);
  EXPECT_EQ(aware.Count(), 0);

  // The number in the message is the 1-based position of the bad kind: 9 in third place gives 3.
  EXPECT_THAT([&] { aware.SetTypes({akInteger, akFloat, 9}); },
              ThrowsMessage<EAnyArrayTypeError>("Invalid 3 type"));
  EXPECT_EQ(aware.TypesCount(), 0);
  EXPECT_EQ(aware.RowSize(), 0);

  TAnyArray plain(NullAware::kOff);
  // A table that is not null-aware words the error with "element" and also refuses akNull, which
  // the null-aware table accepts below.
  EXPECT_THAT([&] { plain.SetTypes({akInteger, akFloat, 9}); },
              ThrowsMessage<EAnyArrayTypeError>("Invalid 3 element type"));
  EXPECT_THAT([&] { plain.SetTypes({akNull}); },
              ThrowsMessage<EAnyArrayTypeError>("Invalid 1 element type"));
  aware.SetTypes({akNull});
  EXPECT_EQ(aware.Types(0), akNull);
}

TEST(AnyArray, RowSizeIsTheSumOfTheCellSizes) {
  TAnyArray table = TAnyArray::CreateTyped(
      {akInteger, akByte, akFloat, akString, akDateTime, akNested, akNull}, NullAware::kOn);
  EXPECT_EQ(table.TypesCount(), 7);
  // Cell sizes are integer 4, byte 1, float 10, text 8, date 8, nested 4 and null 8, making 43
  // bytes per row.
  EXPECT_EQ(table.RowSize(), 4 + 1 + 10 + 8 + 8 + 4 + 8);
  EXPECT_EQ(table.Types(2), akFloat);
  // Column indices run from 0 to 6 here, so 7 is out of bounds.
  EXPECT_THAT([&] { table.Types(7); },
              ThrowsMessage<EAnyArrayValueError>("AnyArray column index 7 is out of bounds"));
}

TEST(AnyArray, RowSlotsGrowInStepsOf4096AndShrinkingKeepsThem) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akString}, NullAware::kOn);
  // SetCount answers the new count, and the first row already reserves a block of 4096 slots.
  EXPECT_EQ(table.SetCount(1), 1);
  EXPECT_EQ(table.Capacity(), 4096);
  table.SetCount(4095);
  EXPECT_EQ(table.Capacity(), 4096);
  table.SetValue(4094, 1, "last");
  table.SetCount(4096);
  EXPECT_EQ(table.Capacity(), 4096);  // grows only when the rows no longer fit
  table.SetCount(4097);
  // 4097 rows no longer fit, so capacity rises one step to 8192, and the value set earlier
  // survives the growth.
  EXPECT_EQ(table.Capacity(), 8192);
  EXPECT_EQ(table.GetValue(4094, 1).ToString(), "last");
  EXPECT_EQ(table.GetValue(4096, 1).ToString(), "");  // new rows are zero
  // Shrinking lowers the count but keeps the capacity.
  table.SetCount(2);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Capacity(), 8192);
  table.SetCount(3);
  EXPECT_EQ(table.GetValue(2, 0).ToInt32(), 0);  // a row regrown after a shrink is zero again
  TAnyArray fresh = TAnyArray::CreateTyped({akByte}, NullAware::kOff);
  // A table starting with no slots and asked for 4096 rows gets 8192. The grown table above kept
  // 4096 at that same count.
  fresh.SetCount(4096);
  EXPECT_EQ(fresh.Capacity(), 8192);  // the next multiple strictly above
  EXPECT_THAT([&] { table.SetCount(-1); },
              ThrowsMessage<EAnyArrayValuesError>("AnyArray values count must be >= 0"));
}

TEST(AnyArray, CellIndicesAreCheckedColumnFirst) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akInteger}, NullAware::kOn);
  table.SetCount(1);
  struct Case {
    int row, col;
    const char* message;
  };
  // Every pair with a bad column reports the column, even when the row is also bad, as [5; 9]
  // shows. The row is reported only when the column is valid.
  const Case cases[] = {
      {0, 2, "AnyArray column index [0; 2] is out of bounds"},
      {0, -1, "AnyArray column index [0; -1] is out of bounds"},
      {5, 9, "AnyArray column index [5; 9] is out of bounds"},
      {1, 0, "AnyArray row index [1; 0] is out of bounds"},
      {-1, 1, "AnyArray row index [-1; 1] is out of bounds"},
  };
  for (const Case& c : cases) {
    // GetValue, SetValue and GetNested share the same index checks and messages.
    EXPECT_THAT([&] { table.GetValue(c.row, c.col); }, ThrowsMessage<EAnyArrayValueError>(c.message));
    EXPECT_THAT([&] { table.SetValue(c.row, c.col, 1); }, ThrowsMessage<EAnyArrayValueError>(c.message));
    EXPECT_THAT([&] { table.GetNested(c.row, c.col); }, ThrowsMessage<EAnyArrayValueError>(c.message));
  }
}

TEST(AnyArray, ValuesAreConvertedToTheColumnKind) {
  TAnyArray table = TAnyArray::CreateTyped(
      {akInteger, akByte, akFloat, akString, akDateTime}, NullAware::kOff);
  table.SetCount(1);
  struct Case {
    int col;
    Variant in;
    Variant out;
  };
  // Integer cells round halves to even (2.5 to 2, 3.5 to 4) and take true as -1, while byte cells
  // take true as 1. Currency 12345 reads as 1.2345, and Empty becomes an empty text. "02.01.1900"
  // is serial 3, counting from day 0 on 30.12.1899.
  const Case cases[] = {
      {0, 2.5, 2},  // halves round to even
      {0, 3.5, 4},
      {0, "42", 42},
      {0, true, -1},
      {1, 255, 255},
      {1, true, 1},  // -1 would not fit a byte
      {1, false, 0},
      {1, "7", 7},
      {2, 0.1, 0.1},
      {2, Variant::Currency(12345), 1.2345},
      {2, 7, 7.0},
      {3, "Жёлтый лист", "Жёлтый лист"},
      {3, 12, "12"},
      {3, Variant(), ""},
      {4, Variant::Date(45000.5), Variant::Date(45000.5)},
      {4, "02.01.1900", Variant::Date(3)},
      {4, 1.25, Variant::Date(1.25)},
  };
  for (const Case& c : cases) {
    table.SetValue(0, c.col, c.in);
    Variant got = table.GetValue(0, c.col);
    // Both the variant type and the value must match, so an integer column must give back an
    // integer variant, not a double.
    EXPECT_EQ(got.type(), c.out.type()) << c.col << " " << VarToStr(c.in);
    EXPECT_TRUE(VarEquals(got, c.out)) << c.col << " " << VarToStr(c.in) << " -> " << VarToStr(got);
  }
}

TEST(AnyArray, ByteColumnsRefuseValuesOutside0To255NamingTheColumn) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akByte}, NullAware::kOn);
  table.SetCount(1);
  // 256 and -1 fall just outside 0 to 255 and 1e12 far outside; the message names column 1.
  for (Variant v : {Variant(256), Variant(-1), Variant(1e12)}) {
    EXPECT_THAT([&] { table.SetValue(0, 1, v); },
                ThrowsMessage<EAnyArrayValueError>("The numeric 1 value range is out of bounds"));
  }
}

TEST(AnyArray, ImpossibleConversionsFailWithTheVariantError) {
  TAnyArray table = TAnyArray::CreateTyped(
      {akInteger, akByte, akFloat, akString, akDateTime, akNested, akNull}, NullAware::kOn);
  table.SetCount(1);
  // Null converts to none of the first six kinds, nested included, so each throws the variant's
  // own error.
  for (int col = 0; col < 6; ++col) {
    EXPECT_THROW(table.SetValue(0, col, Variant::Null()), VariantError) << col;
  }
  table.SetValue(0, 6, Variant::Null());  // akNull stores nothing, so anything goes
  // A text that does not parse as a number fails the same way.
  EXPECT_THROW(table.SetValue(0, 0, "seven"), VariantError);
  EXPECT_TRUE(table.GetValue(0, 6).IsEmpty());
}

TEST(AnyArray, ZeroDatesReadAsNullOnlyWhenNullAware) {
  for (NullAware aware : {NullAware::kOn, NullAware::kOff}) {
    TAnyArray table = TAnyArray::CreateTyped({akDateTime}, aware);
    table.AddRow({Variant::Date(0)});
    // Row 1 is made only by growing, so it holds the zero bytes of a new row, which read like a
    // zero date.
    table.SetCount(2);  // never set
    for (int row = 0; row < 2; ++row) {
      Variant v = table.GetValue(row, 0);
      if (aware == NullAware::kOn) {
        // When null-aware, a date of 0, whether set or unset, reads as Null.
        EXPECT_TRUE(v.IsNull());
      } else {
        EXPECT_EQ(v.type(), VarType::kDate);
        // Otherwise it is a date whose serial 0 shows as 30.12.1899.
        EXPECT_EQ(v.ToString(), "30.12.1899");
      }
    }
  }
}

TEST(AnyArray, NestedCellsAreFilledThroughGetNestedOnly) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akNested}, NullAware::kOff);
  table.SetCount(1);
  // A nested cell accepts both 0 and Empty, and neither changes it.
  table.SetValue(0, 1, 0);
  table.SetValue(0, 1, Variant());
  EXPECT_THAT([&] { table.SetValue(0, 1, 5); },
              ThrowsMessage<EAnyArrayValueError>("Unable reassign nested AnyArray"));
  EXPECT_THAT([&] { table.GetNested(0, 0); },
              ThrowsMessage<EAnyArrayValueError>("The specified value [0; 0] is not a nested AnyArray"));
  // A nested cell without a table reads as Empty.
  EXPECT_TRUE(table.GetValue(0, 1).IsEmpty());

  TAnyArray& nested = table.GetNested(0, 1);
  EXPECT_EQ(nested.TypesCount(), 0);
  // The nested table starts untyped and, here, is kOff like its parent.
  EXPECT_EQ(nested.null_aware(), NullAware::kOff);
  nested.SetTypes({akString});
  nested.AddRow({"inner"});
  // Later calls return the same table rather than a new one.
  EXPECT_EQ(&table.GetNested(0, 1), &nested);
  table.SetValue(0, 1, 0);  // 0 leaves the table in place
  EXPECT_EQ(table.GetNested(0, 1).GetValue(0, 0).ToString(), "inner");
}

TEST(AnyArray, AddRowStoresTaggedValuesAndReturnsTheRowIndex) {
  TAnyArray table = TAnyArray::CreateTyped(
      {akInteger, akByte, akString, akFloat, akString, akFloat, akString, akInteger},
      NullAware::kOn);
  // Values tagged as char, 64-bit integer, currency, std::string and Variant are converted to each
  // column's kind. 'A' gives the text "A", and 2 to the 53rd plus 1 keeps every digit as text.
  // Currency 15000 reads 1.5 in a float column, and 3.5 rounds to 4 in an integer column.
  EXPECT_EQ(table.AddRow({7, true, 'A', 2.5, int64_t{9007199254740993}, AnyArrayArg::Currency(15000),
                          std::string("текст"), Variant(3.5)}),
            0);
  EXPECT_EQ(table.AddRow({8, false, "x", 0.0, "", 0.0, "", 0}), 1);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 7);
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 1);
  EXPECT_EQ(table.GetValue(0, 2).ToString(), "A");
  EXPECT_EQ(table.GetValue(0, 3).ToDouble(), 2.5);
  EXPECT_EQ(table.GetValue(0, 4).ToString(), "9007199254740993");
  EXPECT_EQ(table.GetValue(0, 5).ToDouble(), 1.5);
  EXPECT_EQ(table.GetValue(0, 6).ToString(), "текст");
  EXPECT_EQ(table.GetValue(0, 7).ToInt32(), 4);
  // false stored in a byte column reads back as 0.
  EXPECT_EQ(table.GetValue(1, 1).ToInt32(), 0);
}

TEST(AnyArray, AddRowChecksTheValueCountAndKeepsAPartlyFilledRowOnFailure) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akInteger, akString}, NullAware::kOn);
  // A wrong value count is refused before any row is added, so the count stays 0.
  EXPECT_THAT([&] { table.AddRow({1, 2}); },
              ThrowsMessage<EAnyArrayValuesError>(
                  "The count of given Values must be equivalent to count of Types"));
  EXPECT_EQ(table.Count(), 0);
  // The conversion failure comes after the row is added. The row stays, with the cells before the
  // failure set and the rest zero.
  EXPECT_THROW(table.AddRow({1, "not a number", "y"}), VariantError);
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 1);
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 0);
  EXPECT_EQ(table.GetValue(0, 2).ToString(), "");
  // An object gives Null, which only an akNull column takes.
  EXPECT_THROW(table.AddRow({1, nullptr, "z"}), VariantError);
}

TEST(AnyArray, ClearDropsRowsTypesAndNestedTables) {
  TAnyArray table = TAnyArray::CreateTyped({akNested}, NullAware::kOn);
  table.SetCount(2);
  table.GetNested(1, 0).SetTypes({akInteger});
  // Clear also releases the row slots, capacity included, along with the nested table row 1 held.
  table.Clear();
  EXPECT_EQ(table.TypesCount(), 0);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.RowSize(), 0);
  EXPECT_EQ(table.Capacity(), 0);
}

}  // namespace
}  // namespace talvex::core
