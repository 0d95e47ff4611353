/*
 * Tests Variant's conversions to Int32, text, Boolean and Date, the bounds and copy and move
 * behaviour of its arrays, VarEquals, and raw payloads. Each conversion row gives an input and
 * either the expected value or nullopt when VariantError must be thrown.
 */
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <optional>

namespace talvex {
namespace {

// nullopt = the conversion must fail with VariantError.
struct IntCase {
  Variant input;
  std::optional<int32_t> expected;
};

TEST(VariantConversion, ToInt32RoundsHalfToEvenAndRefusesTheImpossible) {
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and the negatives mirror them.
  const IntCase cases[] = {
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(-3.5), -4},
      {Variant(2.4999), 2},
      {Variant::Single(0.5f), 0},
      {Variant::Currency(25000), 2},  // 2.5
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(), 0},
      {Variant("42"), 42},
      {Variant(" -7 "), -7},
      {Variant("+8"), 8},
      {Variant("1.5"), 2},
      {Variant::WideText("12"), 12},
      {Variant::Byte(255), 255},
      {Variant::Smallint(-3), -3},
      {Variant(2147483647.0), 2147483647},
      {Variant(2147483648.0), std::nullopt},
      {Variant("3000000000"), std::nullopt},
      {Variant("abc"), std::nullopt},
      {Variant(""), std::nullopt},
      {Variant("1,5"), std::nullopt},
      {Variant::Null(), std::nullopt},
      {Variant::ByteArray({1, 2}), std::nullopt},
  };
  for (const IntCase& c : cases) {
    // Arrays are traced as Empty because converting an array to text throws.
    SCOPED_TRACE(VarTypeName(c.input.VType()) + " " + VarToStr(c.input.IsArray() ? Variant() : c.input));
    if (c.expected) {
      EXPECT_EQ(c.input.ToInt32(), *c.expected);
    } else {
      EXPECT_THROW(c.input.ToInt32(), VariantError);
    }
  }
}

TEST(VariantConversion, TextsOfNumbersDatesAndBooleans) {
  EXPECT_EQ(Variant(42).ToString(), "42");
  EXPECT_EQ(Variant(0.1).ToString(), "0.1");
  EXPECT_EQ(Variant(-1.5).ToString(), "-1.5");
  EXPECT_EQ(Variant(true).ToString(), "True");
  // Currency 12345 is in ten-thousandths, hence 1.2345.
  EXPECT_EQ(Variant::Currency(12345).ToString(), "1.2345");
  // Serial 2.0 prints as 01.01.1900, and a fraction of .75 adds 18 hours.
  EXPECT_EQ(Variant::Date(2.0).ToString(), "01.01.1900");
  EXPECT_EQ(Variant::Date(2.75).ToString(), "01.01.1900 18:00:00");
  EXPECT_EQ(Variant().ToString(), "");
  // Null has no text of its own; only VarToStr maps it to empty text.
  EXPECT_THROW(Variant::Null().ToString(), VariantError);
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  // Exponent notation is read, but any trailing character fails the whole text.
  EXPECT_DOUBLE_EQ(Variant("2.5e3").ToDouble(), 2500.0);
  EXPECT_THROW(Variant("2.5x").ToDouble(), VariantError);
}

TEST(VariantConversion, BooleansAndDates) {
  EXPECT_TRUE(Variant("TRUE").ToBool());
  EXPECT_FALSE(Variant("false").ToBool());
  EXPECT_TRUE(Variant(-1).ToBool());
  EXPECT_FALSE(Variant(0.0).ToBool());
  EXPECT_THROW(Variant("maybe").ToBool(), VariantError);
  EXPECT_THROW(Variant::Null().ToBool(), VariantError);

  EXPECT_DOUBLE_EQ(Variant("01.01.1900").ToDate(), 2.0);
  // The dashed form reads the year first and may omit seconds.
  EXPECT_DOUBLE_EQ(Variant("1900-01-01 18:00").ToDate(), 2.75);
  EXPECT_DOUBLE_EQ(Variant("01.01.1900 06:00:00").ToDate(), 2.25);
  EXPECT_DOUBLE_EQ(Variant(45000).ToDate(), 45000.0);
  // April has 30 days, and a time with hours alone is incomplete.
  EXPECT_THROW(Variant("31.04.2024").ToDate(), VariantError);
  EXPECT_THROW(Variant("01.01.1900 25").ToDate(), VariantError);
  // Booleans are numbers elsewhere but are refused as dates.
  EXPECT_THROW(Variant(true).ToDate(), VariantError);
}

TEST(VariantArrays, BoundsTypesAndValueSemantics) {
  Variant bytes = Variant::ByteArray({1, 2, 3});
  // VType combines the element kind with the array flag.
  EXPECT_EQ(bytes.VType(), 0x2011);
  EXPECT_EQ(bytes.LowBound(), 0);
  EXPECT_EQ(bytes.HighBound(), 2);
  Variant copy = bytes;
  // Writing through the copy must leave the original alone, since copying duplicates the array
  // data.
  copy.Bytes()[0] = 9;
  EXPECT_EQ(bytes.Bytes()[0], 1) << "a copy must not share the array";

  Variant empty = Variant::VariantArray({}, 1);
  EXPECT_EQ(empty.VType(), 0x200C);
  // An empty array has a high bound one below its low bound: 1 + 0 - 1 = 0.
  EXPECT_EQ(empty.HighBound(), 0);

  Variant nested = Variant::VariantArray({Variant(1), Variant::ByteArray({7}), Variant::Null()});
  EXPECT_TRUE(nested.Elements()[1].IsByteArray());
  // Bytes is refused on an array of variants, and bounds are refused on a scalar.
  EXPECT_THROW(nested.Bytes(), VariantError);
  EXPECT_THROW(Variant(1).LowBound(), VariantError);

  // Moving a large byte array moves its buffer, it does not copy it.
  Variant big = Variant::ByteArray(std::vector<uint8_t>(1 << 20, 0xAB));
  const uint8_t* data = big.Bytes().data();
  // Moving keeps the same buffer, whereas a copy duplicates the data.
  Variant moved = std::move(big);
  EXPECT_EQ(moved.Bytes().data(), data);
}

TEST(VariantComparison, NumbersTextsAndNulls) {
  EXPECT_TRUE(VarEquals(Variant(5), Variant(5.0)));
  EXPECT_TRUE(VarEquals(Variant("5"), Variant(5)));
  EXPECT_FALSE(VarEquals(Variant("x"), Variant(5)));
  EXPECT_TRUE(VarEquals(Variant("a"), Variant::WideText("a")));
  EXPECT_TRUE(VarEquals(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(VarEquals(Variant::Null(), Variant()));
  // Arrays never compare equal, not even two empty byte arrays.
  EXPECT_FALSE(VarEquals(Variant::ByteArray({}), Variant::ByteArray({})));
}

TEST(VariantRaw, KeepsTheOpaquePayload) {
  // Any RawValue subclass can travel inside a Variant; the test reads its Describe result back
  // out.
  struct Payload : RawValue {
    std::string Describe() const override { return "struct Foo"; }
  };
  Variant raw = Variant::Raw(std::make_shared<Payload>());
  EXPECT_EQ(raw.VType(), 0x0101);
  EXPECT_EQ(raw.RawPayload()->Describe(), "struct Foo");
  // A raw payload converts to neither a number nor text.
  EXPECT_THROW(raw.ToInt32(), VariantError);
  EXPECT_THROW(raw.ToString(), VariantError);
}

}  // namespace
}  // namespace talvex
