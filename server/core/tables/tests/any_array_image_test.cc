// The image: the worked example byte for byte, round trips, compression, the variant form,
// and images that lie.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/testing/zeros_stream.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Bytes = std::vector<uint8_t>;

// Joins byte pieces in order; the tests build expected images from headers, kinds, cells and tails
// this way.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes a 32-bit value least significant byte first, as the image stores its counts, sizes and
// cell fields; -1 becomes four 0xFF bytes.
Bytes Int32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Inflates into a buffer of 1 MiB, so a stream that inflates to more fails the Z_OK expectation;
// the buffer is then cut to the inflated size.
Bytes Inflated(const Bytes& stream) {
  Bytes out(1 << 20);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
  out.resize(size);
  return out;
}

// Compresses at level 9 into a buffer of compressBound bytes, the most zlib can need, then trims
// it. The malformed cases cut or alter this stream.
Bytes Deflated(const Bytes& image) {
  uLongf size = compressBound(image.size());
  Bytes out(size);
  compress2(out.data(), &size, image.data(), image.size(), 9);
  out.resize(size);
  return out;
}

// The worked example: kinds (integer, string), rows (7, "ab") and (8, "").
const Bytes kExample = {
    0x02, 0x00, 0x00, 0x00,  0x18, 0x00, 0x00, 0x00,  0x00, 0x03,
    0x07, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x02, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
    0x61, 0x62};

TEST(AnyArrayImage, WritesTheWorkedExampleByteForByte) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akString}, NullAware::kOff);
  table.AddRow({7, "ab"});
  table.AddRow({8, ""});
  // An integer cell takes 4 bytes and a text cell 8, so a row takes 12 bytes and two rows take 24.
  // The tail holds the 2 bytes of "ab" and nothing for the empty text, so 8 + 2 + 24 + 2 = 36.
  AnyArrayPackedSize size = table.GetPackedSize();
  EXPECT_EQ(size.header, 8);
  EXPECT_EQ(size.kinds, 2);
  EXPECT_EQ(size.data, 24);
  EXPECT_EQ(size.tail, 2);
  EXPECT_EQ(table.PackedSize(), 36);
  EXPECT_THAT(table.SaveToBuffer(false), ElementsAreArray(kExample));

  TAnyArray read(NullAware::kOn);
  // Loading replaces whatever the reader held, so a fresh untyped table takes its columns from the
  // image.
  read.LoadFromBuffer(kExample, false);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.GetValue(0, 0).ToInt32(), 7);
  EXPECT_EQ(read.GetValue(0, 1).ToString(), "ab");
  EXPECT_EQ(read.GetValue(1, 1).ToString(), "");
}

TEST(AnyArrayImage, ATypedTableWithoutRowsIsHeaderAndKinds) {
  TAnyArray table = TAnyArray::CreateTyped({akByte, akNested, akFloat}, NullAware::kOn);
  // With no rows the data size is 0 and there is no tail: 8 header bytes plus one kind byte per
  // column, 11 bytes in all.
  Bytes image = table.SaveToBuffer(false);
  EXPECT_THAT(image, ElementsAreArray(Bytes{3, 0, 0, 0, 0, 0, 0, 0, 1, 5, 2}));
  TAnyArray read(NullAware::kOn);
  read.LoadFromBuffer(image, false);
  EXPECT_EQ(read.TypesCount(), 3);
  EXPECT_EQ(read.Count(), 0);
}

TEST(AnyArrayImage, CellsAreWrittenInTheirWireForm) {
  TAnyArray table = TAnyArray::CreateTyped({akByte, akFloat, akString, akDateTime, akNull},
                                           NullAware::kOn);
  // The row size is 1 + 10 + 8 + 8 + 8 = 35 for the byte, float, text, date and null cells. The
  // null column writes 8 zero bytes. The two-letter Cyrillic text goes to the tail as 2
  // single-byte characters, and its cell gives that length of 2.
  table.AddRow({200, 1.0, "Жд", Variant::Date(1.5), Variant::Null()});
  EXPECT_THAT(table.SaveToBuffer(false),
              ElementsAreArray(Cat({Int32(5), Int32(35), {1, 2, 3, 4, 6},
                                    {200},
                                    {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F},
                                    {0, 0, 0, 0}, Int32(2),
                                    {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
                                    {0, 0, 0, 0, 0, 0, 0, 0},
                                    {0xC6, 0xE4}})));  // code page 1251
}

// One table of every kind, with two levels of nested tables, some cells left empty.
TAnyArray EveryKind() {
  TAnyArray table = TAnyArray::CreateTyped(
      {akInteger, akByte, akFloat, akString, akDateTime, akNested, akNull}, NullAware::kOn);
  table.AddRow({-5, 255, -0.1, "Щука и ёж", Variant::Date(45123.25), 0, Variant::Null()});
  // These rows hold extreme values: the largest and smallest integers, infinity and the smallest
  // subnormal double. The zero date reads back as Null because the table is null-aware.
  table.AddRow({INT32_MAX, 0, std::numeric_limits<double>::infinity(), "", Variant::Date(0), 0,
                Variant::Null()});
  table.AddRow({INT32_MIN, 1, std::ldexp(1.0, -1074), "x", Variant::Date(-1.25), 0,
                Variant::Null()});
  TAnyArray& child = table.GetNested(0, 5);
  child.SetTypes({akString, akNested});
  child.AddRow({"child", 0});
  child.AddRow({"", 0});
  TAnyArray& grandchild = child.GetNested(0, 1);
  grandchild.SetTypes({akInteger});
  grandchild.AddRow({42});
  // Row 2 gets a typed nested table with no rows and row 1 gets none at all, so both empty shapes
  // are covered.
  table.GetNested(2, 5).SetTypes({akFloat});  // typed, no rows
  return table;
}

void ExpectEveryKind(TAnyArray& table) {
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), -5);
  EXPECT_EQ(table.GetValue(0, 1).ToInt32(), 255);
  EXPECT_EQ(table.GetValue(0, 2).ToDouble(), -0.1);
  EXPECT_EQ(table.GetValue(0, 3).ToString(), "Щука и ёж");
  EXPECT_EQ(table.GetValue(0, 4).ToDate(), 45123.25);
  // The akNull column stores nothing and reads as Empty.
  EXPECT_TRUE(table.GetValue(0, 6).IsEmpty());
  EXPECT_EQ(table.GetValue(1, 0).ToInt32(), INT32_MAX);
  EXPECT_TRUE(std::isinf(table.GetValue(1, 2).ToDouble()));
  // The zero date written in row 1 comes back as Null under NullAware on.
  EXPECT_TRUE(table.GetValue(1, 4).IsNull());
  EXPECT_EQ(table.GetValue(2, 0).ToInt32(), INT32_MIN);
  EXPECT_EQ(table.GetValue(2, 2).ToDouble(), std::ldexp(1.0, -1074));
  EXPECT_EQ(table.GetValue(2, 4).ToDate(), -1.25);

  TAnyArray& child = table.GetNested(0, 5);
  ASSERT_EQ(child.Count(), 2);
  EXPECT_EQ(child.GetValue(0, 0).ToString(), "child");
  EXPECT_EQ(child.GetNested(0, 1).GetValue(0, 0).ToInt32(), 42);
  EXPECT_EQ(child.GetNested(1, 1).TypesCount(), 0);  // held no table: made empty on access
  // Row 1's nested cell was never touched, so it too reads as a fresh untyped table.
  EXPECT_EQ(table.GetNested(1, 5).TypesCount(), 0);
  EXPECT_EQ(table.GetNested(2, 5).TypesCount(), 1);
  EXPECT_EQ(table.GetNested(2, 5).Count(), 0);
}

TEST(AnyArrayImage, EveryKindSurvivesARoundTripCompressedOrNot) {
  for (bool compress : {false, true}) {
    TAnyArray table = EveryKind();
    Bytes image = table.SaveToBuffer(compress);
    TAnyArray read(NullAware::kOn);
    read.LoadFromBuffer(image, compress);
    EXPECT_EQ(read.SaveToBuffer(compress), image);  // before any access creates tables
    // This check runs only after the resave. GetNested here fills empty nested cells with untyped
    // tables, and a later SaveToBuffer refuses those.
    ExpectEveryKind(read);
  }
}

TEST(AnyArrayImage, NestedCellsWithoutATableWriteSizeZeroAndNoTail) {
  TAnyArray table = TAnyArray::CreateTyped({akNested, akNested}, NullAware::kOn);
  table.SetCount(1);
  // Only the second cell gets a table, typed with one byte column and no rows; the first cell
  // stays without one.
  table.GetNested(0, 1).SetTypes({akByte});
  // Data size 8 holds two 4-byte nested cells: 0 for the empty one and 9 for the other. The second
  // cell's image follows in the tail as an 8-byte header and 1 kind byte.
  EXPECT_THAT(table.SaveToBuffer(false),
              ElementsAreArray(Cat({Int32(2), Int32(8), {5, 5}, Int32(0), Int32(9),
                                    Int32(1), Int32(0), {1}})));
}

TEST(AnyArrayImage, ACompressedImageIsOneLevel9ZlibStreamOfTheImage) {
  TAnyArray table = EveryKind();
  Bytes plain = table.SaveToBuffer(false);
  Bytes packed = table.SaveToBuffer(true);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0xDA);  // the header of the strongest level
  // Inflating the compressed form gives back the plain image exactly, so compression wraps the
  // whole image as one stream.
  EXPECT_EQ(Inflated(packed), plain);
}

TEST(AnyArrayImage, ReadingWithTheWrongCompressionFlagFails) {
  TAnyArray table = EveryKind();
  TAnyArray read(NullAware::kOn);
  // Both directions fail with the same error family, and the failed loads leave the reader without
  // columns.
  EXPECT_THROW(read.LoadFromBuffer(table.SaveToBuffer(true), false), EAnyArrayError);
  EXPECT_THROW(read.LoadFromBuffer(table.SaveToBuffer(false), true), EAnyArrayError);
  EXPECT_EQ(read.TypesCount(), 0);
}

TEST(AnyArrayImage, ImagesReadAndWrittenAgainKeepEveryByte) {
  // An extended value beyond double precision, byte 0x98 (no character in code page 1251).
  const Bytes image = Cat({Int32(2), Int32(18), {2, 3},
                           {0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, Int32(0), Int32(3),
                           {0x98, 0xC6, 0x41}});
  // The image holds one row: data size 18 is a 10-byte float cell plus an 8-byte text cell, and
  // the tail holds that text's 3 bytes.
  TAnyArray table(NullAware::kOff);
  table.LoadFromBuffer(image, false);
  // The value reads as 1.0, yet saving gives back the original bytes. So a loaded cell keeps its
  // stored bytes instead of being rewritten from the double or the decoded text, and Assign copies
  // those bytes too.
  EXPECT_EQ(table.GetValue(0, 0).ToDouble(), 1.0);
  EXPECT_EQ(table.SaveToBuffer(false), image);
  TAnyArray copy(NullAware::kOff);
  copy.Assign(table);
  EXPECT_EQ(copy.SaveToBuffer(false), image);
}

TEST(AnyArrayImage, AssignMakesAnIndependentDeepCopy) {
  TAnyArray table = EveryKind();
  TAnyArray copy(NullAware::kOn);
  copy.Assign(table);
  // Changes to the source's top level, its child and its grandchild must all leave the copy as
  // EveryKind built it.
  table.GetNested(0, 5).SetValue(0, 0, "changed");
  table.GetNested(0, 5).GetNested(0, 1).SetCount(0);
  table.SetValue(0, 0, 1);
  ExpectEveryKind(copy);
}

TEST(AnyArrayImage, SavingAnUntypedNestedTableFails) {
  TAnyArray table = TAnyArray::CreateTyped({akNested}, NullAware::kOn);
  table.SetCount(1);
  // Accessing the cell puts an untyped table there, which makes the whole save fail.
  table.GetNested(0, 0);
  EXPECT_THAT([&] { table.SaveToBuffer(false); },
              ThrowsMessage<EAnyArrayValuesError>("You must initialize AnyArray types"));
}

TEST(AnyArrayImage, TheVariantFormIsAByteArrayFromZero) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akString}, NullAware::kOn);
  table.AddRow({7, "ab"});
  table.AddRow({8, ""});
  Variant v = table.SaveToVariant(false);
  ASSERT_TRUE(v.IsByteArray());
  EXPECT_EQ(v.LowBound(), 0);
  // High bound 35 with low bound 0 covers the 36 bytes of the example.
  EXPECT_EQ(v.HighBound(), 35);
  EXPECT_EQ(v.Bytes(), kExample);

  // The table is compressed and passed as a variant, then read with the matching flag.
  TAnyArray read = TAnyArray::CreateFromVariant(table.SaveToVariant(true), true, NullAware::kOn);
  EXPECT_EQ(read.GetValue(0, 1).ToString(), "ab");

  // A number, a text, a byte array starting at index 1, an array of variants and Empty are all
  // refused, and each refusal leaves the reader untyped.
  const Variant wrong[] = {Variant(5), Variant("text"), Variant::ByteArray(kExample, 1),
                           Variant::VariantArray({Variant(1)}), Variant()};
  for (const Variant& w : wrong) {
    EXPECT_THROW(read.LoadFromVariant(w, false), EAnyArrayImageError) << VarTypeName(w.VType());
    EXPECT_EQ(read.TypesCount(), 0);
  }
}

// Builds an image levels + 1 deep. The innermost table has one nested column and no rows, 9 bytes
// in all. Each pass wraps the previous image as the single row of a new table, whose 4-byte nested
// cell gives that image's size.
Bytes NestedChain(int levels) {
  Bytes image = Cat({Int32(1), Int32(0), {akNested}});
  for (int i = 0; i < levels; ++i) {
    image = Cat({Int32(1), Int32(4), {akNested}, Int32(static_cast<int32_t>(image.size())), image});
  }
  return image;
}

TEST(AnyArrayImage, MalformedImagesFailWithAClearErrorAndLeaveTheTableCleared) {
  struct Case {
    const char* what;
    Bytes image;
    bool compressed;
    const char* message;
  };
  const Bytes byte_kind = {akByte};
  const Bytes text_kind = {akString};
  const Bytes nested_kind = {akNested};
  const Bytes small_nested = Cat({Int32(1), Int32(1), byte_kind, {7}});  // 10 bytes
  Bytes truncated = Deflated(kExample);
  // Dropping the last 4 bytes removes the zlib stream's Adler-32 trailer, so inflation ends early.
  truncated.resize(truncated.size() - 4);
  Bytes bad_check = Deflated(kExample);
  // Flipping the low bit of the last byte spoils the Adler-32 checksum while the compressed data
  // still inflates.
  bad_check.back() ^= 1;
  // Each case breaks one check: header length, column count, kind bytes, data size against the
  // bytes left and against the row size, text and nested lengths against the tail, leftover bytes,
  // depth, or zlib errors for compressed input. "nested says less" gives the child 9 of its 10
  // bytes, so the child's 1-byte row no longer fits.
  const Case cases[] = {
      {"empty", {}, false, "AnyArray image is too short: 0 bytes"},
      {"seven bytes", {2, 0, 0, 0, 0, 0, 0}, false, "AnyArray image is too short: 7 bytes"},
      {"no columns", Cat({Int32(0), Int32(0)}), false, "AnyArray image declares 0 columns"},
      {"negative columns", Cat({Int32(-3), Int32(0), {0, 0, 0}}), false,
       "AnyArray image declares -3 columns"},
      {"kinds cut short", Cat({Int32(5), Int32(0), {0, 0}}), false,
       "AnyArray image is too short for its 5 column kinds"},
      {"huge column count", Cat({Int32(INT32_MAX), Int32(0)}), false,
       "AnyArray image is too short for its 2147483647 column kinds"},
      {"invalid kind", Cat({Int32(2), Int32(0), {0, 7}}), false, "Invalid 2 type"},
      {"negative data size", Cat({Int32(1), Int32(-4), {0}}), false,
       "AnyArray image data size -4 runs past the end of the image"},
      {"data past the end", Cat({Int32(1), Int32(8), {0}, Int32(1)}), false,
       "AnyArray image data size 8 runs past the end of the image"},
      {"huge row count, no rows", Cat({Int32(1), Int32(INT32_MAX), byte_kind}), false,
       "AnyArray image data size 2147483647 runs past the end of the image"},
      {"data not whole rows", Cat({Int32(1), Int32(3), {0}, {1, 2, 3}}), false,
       "AnyArray image data size 3 is not a multiple of the row size 4"},
      {"text past the end", Cat({Int32(1), Int32(8), text_kind, Int32(0), Int32(5), {'a', 'b'}}),
       false, "AnyArray image text [0; 0] of 5 bytes runs past the end of the image"},
      {"text without any tail", Cat({Int32(1), Int32(16), text_kind, Int32(0), Int32(0),
                                     Int32(0), Int32(2)}),
       false, "AnyArray image text [1; 0] of 2 bytes runs past the end of the image"},
      {"negative text length", Cat({Int32(1), Int32(8), text_kind, Int32(0), Int32(-1)}), false,
       "AnyArray image text [0; 0] of -1 bytes runs past the end of the image"},
      {"nested past the end", Cat({Int32(1), Int32(4), nested_kind, Int32(100), small_nested}),
       false, "AnyArray image nested table [0; 0] of 100 bytes runs past the end of the image"},
      {"nested says less than it holds",
       Cat({Int32(1), Int32(4), nested_kind, Int32(9), small_nested}), false,
       "AnyArray image data size 1 runs past the end of the image"},
      {"nested says more than it holds",
       Cat({Int32(1), Int32(4), nested_kind, Int32(11), small_nested, {0}}), false,
       "AnyArray image has 1 bytes past its end"},
      {"nested without columns",
       Cat({Int32(1), Int32(4), nested_kind, Int32(8), Int32(0), Int32(0)}), false,
       "AnyArray image declares 0 columns"},
      {"bytes after the image", Cat({kExample, {0, 0}}), false,
       "AnyArray image has 2 bytes past its end"},
      {"nested too deep", NestedChain(TAnyArray::kMaxImageDepth + 1), false,
       "AnyArray image nests tables deeper than 64 levels"},
      {"not zlib", {1, 2, 3, 4}, true, "AnyArray image does not inflate: incorrect header check"},
      {"stream cut short", truncated, true, "AnyArray image does not inflate: the stream ends early"},
      {"stream with a bad check", bad_check, true,
       "AnyArray image does not inflate: incorrect data check"},
      {"bytes after the stream", Cat({Deflated(kExample), {0}}), true,
       "AnyArray image has 1 bytes after its zlib stream"},
      {"inflates to a short image", Deflated({1, 2, 3}), true, "AnyArray image is too short: 3 bytes"},
  };
  for (const Case& c : cases) {
    // Each case loads over a typed table with one row, so the checks below show that a failed load
    // clears columns and rows rather than keeping the old ones.
    TAnyArray table = TAnyArray::CreateTyped({akInteger}, NullAware::kOn);
    table.SetCount(1);
    EXPECT_THAT([&] { table.LoadFromBuffer(c.image, c.compressed); },
                ThrowsMessage<EAnyArrayError>(c.message))
        << c.what;
    EXPECT_EQ(table.TypesCount(), 0) << c.what;
    EXPECT_EQ(table.Count(), 0) << c.what;
  }

  TAnyArray plain(NullAware::kOff);
  // Without NullAware the akNull kind is refused, and the message counts columns from 1.
  EXPECT_THAT([&] { plain.LoadFromBuffer(Cat({Int32(1), Int32(0), {akNull}}), false); },
              ThrowsMessage<EAnyArrayTypeError>("Invalid 1 element type"));
  TAnyArray deep(NullAware::kOff);
  // A chain exactly kMaxImageDepth wraps deep still loads; one level more was refused above.
  deep.LoadFromBuffer(NestedChain(TAnyArray::kMaxImageDepth), false);
  EXPECT_EQ(deep.Count(), 1);
}

TEST(AnyArrayImage, RefusesToInflatePastTheLimit) {
  // A stream of zeros one byte longer than the limit: about 256 KiB of zlib data.
  const Bytes stream = testing::ZerosStream(TAnyArray::kMaxInflatedImageBytes + 1);

  TAnyArray table(NullAware::kOn);
  // The refusal is an EAnyArrayImageTooLarge whose message gives the inflation limit in bytes.
  EXPECT_THAT([&] { table.LoadFromBuffer(stream, true); },
              ThrowsMessage<EAnyArrayImageTooLarge>(HasSubstr("inflates to more than 67108864 bytes")));
}

// A reader that allows less says so: the image is refused as soon as it passes that size,
// compressed or not, and loads whole within it.
TEST(AnyArrayImage, ReadsAtMostTheSizeItsReaderAllows) {
  TAnyArray text = TAnyArray::CreateTyped({akString}, NullAware::kOn);
  text.SetCount(1);
  text.SetValue(0, 0, Variant(std::string(100000, 'x')));
  // The bound under test is the plain image size, which for a compressed image is the size it
  // inflates to.
  const size_t size = static_cast<size_t>(text.PackedSize());
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    const Variant image = text.SaveToVariant(compressed);
    // One byte less than the image size refuses it. The message says "inflates to more than" for a
    // compressed image and "holds more than" for a plain one.
    EXPECT_THAT([&] { TAnyArray::CreateFromVariant(image, compressed, NullAware::kOn, size - 1); },
                ThrowsMessage<EAnyArrayImageTooLarge>(HasSubstr(
                    (compressed ? "inflates to more than " : "holds more than ") + std::to_string(size - 1))));
    // At exactly the image size the table loads whole, so the bound is inclusive.
    EXPECT_EQ(TAnyArray::CreateFromVariant(image, compressed, NullAware::kOn, size).GetValue(0, 0).ToString(),
              std::string(100000, 'x'));
  }
}

// A column of bytes compresses to almost nothing and costs a cell of tens of bytes per value
// once read: the values are counted, nested tables' with their table's, before any row is made.
TEST(AnyArrayImage, ReadsAtMostTheLargestInputTable) {
  // Builds a table with one byte column and the given count of zero rows; each row is one value.
  auto bytes_table = [](int64_t rows) {
    TAnyArray table = TAnyArray::CreateTyped({akByte}, NullAware::kOn);
    table.SetCount(static_cast<int32_t>(rows));
    return table;
  };
  TAnyArray nested_over = TAnyArray::CreateTyped({akNested}, NullAware::kOn);
  nested_over.SetCount(1);
  // The outer table's nested cell counts as a value too. So a child of kMaxImageCells rows puts
  // the image one value past the bound, and kMaxImageCells - 1 rows lands exactly on it.
  nested_over.GetNested(0, 0).Assign(bytes_table(TAnyArray::kMaxImageCells));
  TAnyArray nested_at = TAnyArray::CreateTyped({akNested}, NullAware::kOn);
  nested_at.SetCount(1);
  nested_at.GetNested(0, 0).Assign(bytes_table(TAnyArray::kMaxImageCells - 1));

  struct Case {
    const char* what;
    const TAnyArray& table;
    bool refused;
  };
  const TAnyArray at = bytes_table(TAnyArray::kMaxImageCells);
  const TAnyArray over = bytes_table(TAnyArray::kMaxImageCells + 1);
  const Case cases[] = {
      {"at the bound", at, false},
      {"one value past it", over, true},
      {"nested, at the bound with the outer cell", nested_at, false},
      {"nested, one past it with the outer cell", nested_over, true},
  };
  for (const Case& c : cases) {
    for (bool compressed : {true, false}) {
      const std::vector<uint8_t> image = c.table.SaveToBuffer(compressed);
      TAnyArray read(NullAware::kOn);
      if (c.refused) {
        // The refusal gives the value bound in its message and leaves the reader without rows.
        EXPECT_THAT([&] { read.LoadFromBuffer(image, compressed); },
                    ThrowsMessage<EAnyArrayImageError>("AnyArray image holds more than 524280 values"))
            << c.what;
        EXPECT_EQ(read.Count(), 0) << c.what;
      } else {
        read.LoadFromBuffer(image, compressed);
        EXPECT_EQ(read.Count(), c.table.Count()) << c.what;
      }
    }
  }
  EXPECT_LT(over.SaveToBuffer(true).size(), 2048u);  // a bomb indeed
}

// What a table read from an image takes is charged to the reading call for as long as the table
// keeps its rows, and the image's inflation while it is read: within the user's share the table
// reads exactly as before; past it the read is refused (ORA-04030) as it inflates or as the
// table is built, the table left cleared and nothing charged.
TEST(AnyArrayImage, WhatATableReadFromAnImageTakesIsChargedToTheReadingCall) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  call::SetMemoryBytes(64 * kMiB);  // a user's share: 16 MiB
  call::SetHolderSharePercent(25);
  // Reads inside the scope are charged to this holder, whose byte count the checks below read.
  auto holder = std::make_shared<call::Holder>();
  {
    call::Scope reading(holder, -1, true);
    const auto texts = [](int32_t rows, size_t bytes) {
      TAnyArray table = TAnyArray::CreateTyped({akInteger, akString, akNested}, NullAware::kOn);
      for (int32_t r = 0; r < rows; ++r) {
        table.AddRow({r, std::string(bytes, static_cast<char>('a' + r % 26)), 0});
        table.GetNested(r, 2).SetTypes({akString});
        table.GetNested(r, 2).AddRow({std::string(100, 'n')});
      }
      return table;
    };
    // This table has 1000 rows of 2000-byte texts, each with a nested table of one 100-byte text.
    // That is about 2 MB of text, which the checks place between 2 and 4 MiB once read, well
    // inside the 16 MiB share.
    const TAnyArray within = texts(1000, 2000);
    for (bool compressed : {true, false}) {
      SCOPED_TRACE(compressed);
      TAnyArray read(NullAware::kOn);
      read.LoadFromBuffer(within.SaveToBuffer(compressed), compressed);
      // Within the share the table reads back exactly as it was written.
      EXPECT_EQ(read.SaveToBuffer(false), within.SaveToBuffer(false));
      EXPECT_GE(holder->bytes(), 2 * kMiB);  // its texts, rows and nested tables
      EXPECT_LT(holder->bytes(), 4 * kMiB);
      TAnyArray moved = std::move(read);  // the charge goes with the rows
      read = TAnyArray(NullAware::kOn);
      EXPECT_GE(holder->bytes(), 2 * kMiB);
      // Clearing the table that holds the rows returns the whole charge to zero.
      moved.Clear();
      EXPECT_EQ(holder->bytes(), 0);
    }
    // Twenty MiB inflate past the share while the room doubles; seventeen sent as they are
    // pass it as the table copies them.
    const struct {
      const char* what;
      std::vector<uint8_t> image;
      bool compressed;
    } past[] = {{"inflating", texts(1, 20 << 20).SaveToBuffer(true), true},
                {"building", texts(1, 17 << 20).SaveToBuffer(false), false}};
    for (const auto& c : past) {
      SCOPED_TRACE(c.what);
      TAnyArray read(NullAware::kOn);
      // Either way the read fails with ORA-04030, leaves the reader without rows and leaves
      // nothing charged to the holder.
      EXPECT_THAT([&] { read.LoadFromBuffer(c.image, c.compressed); },
                  ThrowsMessage<db::OracleError>(HasSubstr("ORA-04030: the memory one user's calls may hold")));
      EXPECT_EQ(read.Count(), 0);
      EXPECT_EQ(holder->bytes(), 0);
    }
  }
  // Resets both settings so the limits set for this test do not carry into other tests.
  call::SetMemoryBytes(0);
  call::SetHolderSharePercent(0);
}

}  // namespace
}  // namespace talvex::core
