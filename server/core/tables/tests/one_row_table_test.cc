#include "server/core/tables/one_row_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kinds = std::vector<uint8_t>;

TAnyArray Unpack(const Variant& v, bool compressed = false) {
  return TAnyArray::CreateFromVariant(v, compressed, NullAware::kOn);
}

Kinds KindsOf(const TAnyArray& table) {
  Kinds kinds;
  for (int32_t c = 0; c < table.TypesCount(); ++c) kinds.push_back(table.Types(c));
  return kinds;
}

TEST(OneRowTable, PlainValuesGiveOneColumnEach) {
  TAnyArray table = Unpack(PackArgsToVariant({5, std::string("x")}, false));
  EXPECT_THAT(KindsOf(table), ElementsAre(akInteger, akString));
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 5);
  EXPECT_EQ(table.GetValue(0, 1).ToString(), "x");
}

TEST(OneRowTable, VariantArraysSpreadIntoACountAndTheirElements) {
  Variant three = Variant::VariantArray({Variant(10), Variant(20), Variant(30)}, 1);
  TAnyArray table = Unpack(PackArgsToVariant({three, "x"}, false));
  EXPECT_THAT(KindsOf(table), ElementsAre(akInteger, akInteger, akInteger, akInteger, akString));
  const int expected[] = {3, 10, 20, 30};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.GetValue(0, c).ToInt32(), expected[c]);
  EXPECT_EQ(table.GetValue(0, 4).ToString(), "x");

  // In the middle of the list, later values move right; an empty array is a count of 0.
  Variant mixed = Variant::VariantArray(
      {Variant::Null(), Variant(), Variant("t"), Variant(true), Variant::Date(2), Variant(1.5)});
  table = Unpack(PackArgsToVariant({1, mixed, Variant::VariantArray({}), 2}, true), true);
  EXPECT_THAT(KindsOf(table), ElementsAre(akInteger, akInteger, akNull, akNested, akString,
                                          akByte, akDateTime, akFloat, akInteger, akInteger));
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 6);
  EXPECT_TRUE(table.GetValue(0, 2).IsEmpty());
  EXPECT_EQ(table.GetNested(0, 3).TypesCount(), 0);
  EXPECT_EQ(table.GetValue(0, 4).ToString(), "t");
  EXPECT_EQ(table.GetValue(0, 5).ToInt32(), 1);
  EXPECT_EQ(table.GetValue(0, 6).ToDate(), 2);
  EXPECT_EQ(table.GetValue(0, 7).ToDouble(), 1.5);
  EXPECT_EQ(table.GetValue(0, 8).ToInt32(), 0);
  EXPECT_EQ(table.GetValue(0, 9).ToInt32(), 2);

  table = Unpack(PackArgsToVariant({Variant::ByteArray({7, 8})}, false));
  EXPECT_THAT(KindsOf(table), ElementsAre(akInteger, akByte, akByte));
  EXPECT_EQ(table.GetValue(0, 2).ToInt32(), 8);
}

TEST(OneRowTable, BooleansFillByteCellsWithOneOrZero) {
  TAnyArray table = Unpack(PackArgsToVariant({false, true}, false));
  EXPECT_THAT(KindsOf(table), ElementsAre(akByte, akByte));
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 0);
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 1);
}

TEST(OneRowTable, ValuesThatDoNotFitTheirColumnFail) {
  // A plain variant always gets an integer column.
  EXPECT_THROW(PackArgsToVariant({Variant("not a number")}, false), VariantError);
  EXPECT_THROW(PackArgsToVariant({'A'}, false), VariantError);  // a character's column is a byte
  // An element that is itself an array gets a text column, and no array converts to text.
  EXPECT_THROW(PackArgsToVariant({Variant::VariantArray({Variant::VariantArray({})})}, false),
               VariantError);
  EXPECT_THROW(PackArgsToVariant({}, false), EAnyArrayTypesError);
}

TEST(OneRowTable, ColumnKindsOfTagsAndVariantTypes) {
  using Tag = AnyArrayArg::Tag;
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kInteger), akInteger);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kBoolean), akByte);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kChar), akByte);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kExtended), akFloat);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kCurrency), akFloat);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kText), akString);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kObject), akNested);
  EXPECT_EQ(VarRecKindToColumnKind(Tag::kInt64), akString);

  struct Case {
    VarType type;
    uint8_t kind;
  };
  const Case cases[] = {
      {VarType::kEmpty, akNested},    {VarType::kNull, akNull},     {VarType::kSmallint, akInteger},
      {VarType::kInteger, akInteger}, {VarType::kSingle, akInteger}, {VarType::kDouble, akFloat},
      {VarType::kCurrency, akFloat},  {VarType::kDate, akDateTime}, {VarType::kOleStr, akString},
      {VarType::kString, akString},   {VarType::kBoolean, akByte},  {VarType::kByte, akByte},
      {VarType::kVariant, akString},  {VarType::kRaw, akString},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VarTypeToColumnKind(static_cast<uint16_t>(c.type)), c.kind)
        << static_cast<int>(c.type);
  }

  EXPECT_THAT(ArgsColumnKinds({1, true, 'c', 2.5, "s", nullptr, AnyArrayArg::Currency(1),
                               Variant(3), int64_t{4}}),
              ElementsAre(akInteger, akByte, akByte, akFloat, akString, akNested, akFloat,
                          akInteger, akString));
}

TEST(OneRowTable, StoredValuesFollowTheTagWithObjectsAsZero) {
  EXPECT_EQ(VarRecToVariant(nullptr).ToInt32(), 0);
  EXPECT_TRUE(AnyArrayArg(nullptr).value().IsNull());  // what AddRow stores
  EXPECT_EQ(VarRecToVariant(int64_t{-12345678901}).ToString(), "-12345678901");
  EXPECT_EQ(VarRecToVariant(AnyArrayArg::Currency(25000)).type(), VarType::kCurrency);
  EXPECT_EQ(VarRecToVariant('7').ToString(), "7");

  TAnyArray table = Unpack(PackArgsToVariant(
      {nullptr, AnyArrayArg::Currency(25000), int64_t{-12345678901}, '7'}, false));
  EXPECT_EQ(table.GetNested(0, 0).TypesCount(), 0);
  EXPECT_EQ(table.GetValue(0, 1).ToDouble(), 2.5);
  EXPECT_EQ(table.GetValue(0, 2).ToString(), "-12345678901");
  EXPECT_EQ(table.GetValue(0, 3).ToInt32(), 7);
}

TEST(OneRowTable, TheProviderErrorReplyIsAnUncompressedRowOfSeven) {
  Variant reply = PackProviderErrorReply("SELECT", "free text", "", "ORA-00942: нет таблицы",
                                         "select * from t");
  TAnyArray table = Unpack(reply);
  EXPECT_THAT(KindsOf(table),
              ElementsAre(akInteger, akString, akString, akString, akInteger, akString, akString));
  const char* texts[] = {"6", "SELECT", "free text", "", "-201", "ORA-00942: нет таблицы",
                         "select * from t"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(table.GetValue(0, c).ToString(), texts[c]);
}

}  // namespace
}  // namespace talvex::core
