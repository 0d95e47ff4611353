/*
 * Tests the conversion between Variant and CORBA any, both through WriteVariant/ReadVariant on a
 * cdrMemoryStream and through VariantToAny/AnyToVariant. It checks which type code each Variant
 * kind is sent with, and that anys with no Variant counterpart are kept as raw values that go back
 * unchanged. It also checks the limits ReadVariant and WriteVariant enforce on nesting depth,
 * element counts, anys inside anys, truncated data and oversized lengths. RoundTrip and Nested
 * build the values most cases feed through.
 */
#include "platform/orb/any_variant.h"

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/orb/operation.h"

namespace talvex::orb {
namespace {

// Writes and then reads from the same stream with kNoElementCap, so that no element limit takes
// part in the comparison.
Variant RoundTrip(const Variant& value) {
  cdrMemoryStream stream;
  WriteVariant(stream, value);
  return ReadVariant(stream, kNoElementCap);
}

// Wraps the value 1 in `depth` one-element arrays; Nested(0) is the plain 1.
Variant Nested(int depth) {
  Variant value(1);
  for (int i = 0; i < depth; ++i) value = Variant::VariantArray({value});
  return value;
}

TEST(AnyVariant, EveryKindComesBackAsItWent) {
  const std::vector<Variant> cases = {
      Variant(),
      Variant::Null(),
      Variant::Smallint(-12345),
      Variant(-2000000000),
      Variant::Single(1.5f),
      Variant(-2.25e300),
      Variant::Currency(-1234567890123),
      Variant::Date(45000.75),
      Variant::WideText("Привет, мир 😀"),
      Variant("8-bit текст"),
      Variant(true),
      Variant(false),
      Variant::Byte(200),
      Variant::ByteArray({}),
      Variant::ByteArray({0, 1, 255}),
      Variant::VariantArray({}),
      Variant::VariantArray({Variant(1), Variant::WideText("два"), Variant::Null(),
                             Variant::VariantArray({Variant::ByteArray({7}), Variant()})}),
  };
  for (const Variant& value : cases) {
    SCOPED_TRACE(VarTypeName(value.VType()));
    Variant back = RoundTrip(value);
    ASSERT_EQ(back.VType(), value.VType());
    if (value.IsByteArray()) {
      EXPECT_EQ(back.Bytes(), value.Bytes());
    } else if (value.IsVariantArray()) {
      ASSERT_EQ(back.Elements().size(), value.Elements().size());
      for (std::size_t i = 0; i < value.Elements().size(); ++i) {
        EXPECT_EQ(back.Elements()[i].VType(), value.Elements()[i].VType());
      }
      if (!value.Elements().empty()) {
        // The list holds only one non-empty array of variants, [1, "два", Null, [bytes {7},
        // empty]], so these fixed indices pick its text and its nested byte array.
        EXPECT_EQ(back.Elements()[1].ToString(), "два");
        EXPECT_EQ(back.Elements()[3].Elements()[0].Bytes(), std::vector<uint8_t>{7});
      }
    } else if (value.type() == VarType::kCurrency) {
      EXPECT_EQ(back.CurrencyValue(), value.CurrencyValue());
    } else if (value.IsNumeric()) {
      EXPECT_EQ(back.ToDouble(), value.ToDouble());
    } else {
      // The remaining kinds (empty, null, texts, booleans) are compared by their string forms.
      EXPECT_EQ(VarToStr(back), VarToStr(value));
    }
  }
}

TEST(AnyVariant, EncodingUsesTheDocumentedTypeCodes) {
  struct Case {
    Variant value;
    CORBA::TCKind kind;
    // Left null for kinds that are no alias, so their id check is skipped.
    const char* id;  // for aliases
  };
  const std::vector<Case> cases = {
      {Variant(), CORBA::tk_void, nullptr},
      {Variant::Null(), CORBA::tk_null, nullptr},
      {Variant::Smallint(1), CORBA::tk_short, nullptr},
      {Variant(1), CORBA::tk_long, nullptr},
      {Variant::Single(1), CORBA::tk_float, nullptr},
      {Variant(1.0), CORBA::tk_double, nullptr},
      {Variant::Currency(1), CORBA::tk_alias, "IDL:TalvexServer/Currency:1.0"},
      {Variant::Date(1), CORBA::tk_alias, "IDL:TalvexServer/Date:1.0"},
      {Variant::WideText("x"), CORBA::tk_wstring, nullptr},
      {Variant("x"), CORBA::tk_string, nullptr},
      {Variant(true), CORBA::tk_boolean, nullptr},
      {Variant::Byte(1), CORBA::tk_octet, nullptr},
      {Variant::ByteArray({1}), CORBA::tk_alias, "IDL:omg.org/CORBA/OctetSeq:1.0"},
      {Variant::VariantArray({}), CORBA::tk_alias, "IDL:omg.org/CORBA/AnySeq:1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VarTypeName(c.value.VType()));
    CORBA::Any any;
    VariantToAny(c.value, any);
    CORBA::TypeCode_var type = any.type();
    EXPECT_EQ(type->kind(), c.kind);
    if (c.id != nullptr) {
      EXPECT_STREQ(type->id(), c.id);
    }
  }
  // A byte array's any also extracts as a standard OctetSeq, not merely under the alias id.
  CORBA::Any any;
  VariantToAny(Variant::ByteArray({1, 2, 3}), any);
  const CORBA::OctetSeq* bytes = nullptr;
  ASSERT_TRUE(any >>= bytes);
  EXPECT_EQ(bytes->length(), 3u);
}

// A client may send a plain unbounded sequence<octet> without the OctetSeq alias, and it still
// reads as a byte array.
TEST(AnyVariant, ClientsMayOmitTheStandardAliases) {
  CORBA::OctetSeq bytes(2);
  bytes.length(2);
  bytes[0] = 9;
  bytes[1] = 8;
  CORBA::Any plain;
  CORBA::TypeCode_var sequence = CORBA::TypeCode::NP_sequence_tc(0, CORBA::_tc_octet);
  cdrMemoryStream stream;
  CORBA::TypeCode::marshalTypeCode(sequence, stream);
  // In omniORB, `value >>= stream` marshals the value. With the type code written first, the
  // stream now holds an any's type and data.
  bytes >>= stream;
  Variant value = ReadVariant(stream, kNoElementCap);
  ASSERT_TRUE(value.IsByteArray());
  EXPECT_EQ(value.Bytes(), (std::vector<uint8_t>{9, 8}));
}

// An unsigned long and a LongSeq have no Variant kind. They come back from AnyToVariant as kRaw
// and go back with a type code equal to the original.
TEST(AnyVariant, UnconvertibleAnysStayRawAndGoBackUnchanged) {
  CORBA::Any unsigned_long;
  unsigned_long <<= CORBA::ULong(4000000000u);
  CORBA::LongSeq longs(1);
  longs.length(1);
  longs[0] = 42;
  CORBA::Any long_sequence;
  long_sequence <<= longs;
  for (const CORBA::Any* any : {&unsigned_long, &long_sequence}) {
    Variant value = AnyToVariant(*any);
    ASSERT_EQ(value.type(), VarType::kRaw);
    ASSERT_NE(RawAnyOf(value), nullptr);
    CORBA::Any back;
    VariantToAny(value, back);
    CORBA::TypeCode_var type = back.type();
    CORBA::TypeCode_var original = any->type();
    EXPECT_TRUE(type->equal(original));
  }
  CORBA::Any back;
  // Beyond an equal type, the value itself survives: 4000000000 does not fit a signed long.
  VariantToAny(AnyToVariant(unsigned_long), back);
  CORBA::ULong number = 0;
  ASSERT_TRUE(back >>= number);
  EXPECT_EQ(number, 4000000000u);
}

// Raw values are copied from the request by our bounded readers before omniORB holds them:
// written back, they must hold what came.
TEST(AnyVariant, RawValuesOfEveryAcceptedShapeKeepTheirData) {
  const std::string long_text(1000, 'a');
  const std::wstring long_wide(700, L'ж');
  struct Case {
    CORBA::Any any;
    std::function<bool(const CORBA::Any&)> same;
  };
  // Six anys of kinds with no Variant counterpart, each paired with a check that its value came
  // back.
  std::vector<Case> cases(6);
  cases[0].any <<= CORBA::ULongLong(0x1234567890ABCDEFull);
  cases[0].same = [](const CORBA::Any& back) {
    CORBA::ULongLong v = 0;
    return (back >>= v) && v == 0x1234567890ABCDEFull;
  };
  cases[1].any <<= CORBA::Any::from_char('Q');
  cases[1].same = [](const CORBA::Any& back) {
    CORBA::Char c = 0;
    return (back >>= CORBA::Any::to_char(c)) && c == 'Q';
  };
  cases[2].any <<= CORBA::Any::from_wchar(L'Ж');
  cases[2].same = [](const CORBA::Any& back) {
    CORBA::WChar c = 0;
    return (back >>= CORBA::Any::to_wchar(c)) && c == L'Ж';
  };
  CORBA::StringSeq texts(2);
  texts.length(2);
  texts[0] = CORBA::string_dup(long_text.c_str());
  texts[1] = CORBA::string_dup("b");
  cases[3].any <<= texts;
  // These checks capture long_text and long_wide by reference, which stays valid because the cases
  // are used only within this test.
  cases[3].same = [&](const CORBA::Any& back) {
    const CORBA::StringSeq* seq = nullptr;
    return (back >>= seq) && seq->length() == 2 && (*seq)[0].in() == long_text &&
           std::string((*seq)[1].in()) == "b";
  };
  CORBA::WStringSeq wide_texts(2);
  wide_texts.length(2);
  wide_texts[0] = CORBA::wstring_dup(long_wide.c_str());
  wide_texts[1] = CORBA::wstring_dup(L"");
  cases[4].any <<= wide_texts;
  cases[4].same = [&](const CORBA::Any& back) {
    const CORBA::WStringSeq* seq = nullptr;
    return (back >>= seq) && seq->length() == 2 && (*seq)[0].in() == long_wide &&
           std::wstring((*seq)[1].in()).empty();
  };
  CORBA::UShortSeq shorts(3);
  shorts.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) shorts[i] = static_cast<CORBA::UShort>(60000 + i);
  cases[5].any <<= shorts;
  cases[5].same = [](const CORBA::Any& back) {
    const CORBA::UShortSeq* seq = nullptr;
    return (back >>= seq) && seq->length() == 3 && (*seq)[2] == 60002;
  };
  for (const Case& c : cases) {
    CORBA::TypeCode_var type = c.any.type();
    SCOPED_TRACE(static_cast<int>(type->kind()));
    // Every case must come out raw, then go back with an equal type code and the same value.
    Variant value = AnyToVariant(c.any);
    ASSERT_EQ(value.type(), VarType::kRaw);
    CORBA::Any back;
    VariantToAny(value, back);
    CORBA::TypeCode_var back_type = back.type();
    EXPECT_TRUE(back_type->equal(type));
    EXPECT_TRUE(c.same(back));
  }

  // An array of bounded wide strings, written by hand.
  CORBA::TypeCode_var bounded = CORBA::TypeCode::NP_wstring_tc(5);
  // An array of three wide strings bounded to 5, written as type code plus data. Reading it gives
  // a raw value, and NP_marshalDataOnly writes only the data back, which is read again with the
  // same bound.
  CORBA::TypeCode_var array = CORBA::TypeCode::NP_array_tc(3, bounded);
  cdrMemoryStream stream;
  CORBA::TypeCode::marshalTypeCode(array, stream);
  for (const wchar_t* text : {L"один", L"два", L"три"}) stream.marshalWString(text, 5);
  Variant value = ReadVariant(stream, kNoElementCap);
  ASSERT_EQ(value.type(), VarType::kRaw);
  cdrMemoryStream data;
  RawAnyOf(value)->NP_marshalDataOnly(data);
  for (const wchar_t* text : {L"один", L"два", L"три"}) {
    CORBA::WString_var read = data.unmarshalWString(5);
    EXPECT_EQ(std::wstring(read.in()), text);
  }
}

// An AnySeq holding a Long and a ULongLong stays an array of variants. Only the element without a
// Variant kind becomes raw.
TEST(AnyVariant, AnUnconvertibleElementStaysRawInsideItsArray) {
  CORBA::AnySeq elements(2);
  elements.length(2);
  elements[0] <<= CORBA::Long(5);
  elements[1] <<= CORBA::ULongLong(6);
  CORBA::Any any;
  any <<= elements;
  Variant value = AnyToVariant(any);
  ASSERT_TRUE(value.IsVariantArray());
  EXPECT_EQ(value.Elements()[0].ToInt32(), 5);
  EXPECT_EQ(value.Elements()[1].type(), VarType::kRaw);
}

TEST(AnyVariant, NestingIsBounded) {
  // A depth of 32 still round-trips, while writing a depth of 40 is refused with BAD_PARAM.
  EXPECT_EQ(RoundTrip(Nested(32)).VType(), Variant::VariantArray({}).VType());
  cdrMemoryStream stream;
  EXPECT_THROW(WriteVariant(stream, Nested(40)), CORBA::BAD_PARAM);

  // A client's any nested deeper than that.
  cdrMemoryStream deep;
  // Each level is an AnySeq type code and a length of 1. Its single element is an any, so the next
  // iteration writes that any's type code, and the chain ends in tk_long with the value 1.
  for (int i = 0; i < 40; ++i) {
    CORBA::TypeCode::marshalTypeCode(CORBA::_tc_AnySeq, deep);
    CORBA::ULong(1) >>= deep;
  }
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_long, deep);
  CORBA::Long(1) >>= deep;
  EXPECT_THROW(ReadVariant(deep, kNoElementCap), CORBA::MARSHAL);
}

// An array of `elements` default, empty variants.
Variant Flat(std::size_t elements) { return Variant::VariantArray(std::vector<Variant>(elements)); }

// The cap counts the elements of every array of variants in the value, nested ones included; a
// byte array or a raw value is one element, whatever it holds.
TEST(AnyVariant, ArraysOfVariantsAreHeldToTheirCapNestedOnesIncluded) {
  CORBA::Any longs_any;
  CORBA::LongSeq longs(1000);
  longs.length(1000);
  longs_any <<= longs;
  const Variant raw = AnyToVariant(longs_any);
  struct Case {
    const char* what;
    Variant value;
    uint32_t elements;  // in all
  };
  // The counts add up every element of every nested array of variants. "Two rows of four" counts 2
  // + 4 + 4 = 10, and "rows nested three deep" counts 2 (outer) + 1 + 3 + 2 = 8. The raw sequence
  // of 1000 longs counts as 1.
  const std::vector<Case> cases = {
      {"a scalar", Variant(5), 0},
      {"a byte array of 1 MiB", Variant::ByteArray(std::vector<uint8_t>(1 << 20)), 0},
      {"an empty array", Flat(0), 0},
      {"ten empty values", Flat(10), 10},
      {"two rows of four", Variant::VariantArray({Flat(4), Flat(4)}), 10},
      {"rows nested three deep", Variant::VariantArray({Variant::VariantArray({Flat(3)}), Flat(2)}),
       8},
      {"three byte arrays of 1 KiB",
       Variant::VariantArray(
           std::vector<Variant>(3, Variant::ByteArray(std::vector<uint8_t>(1024)))),
       3},
      {"a sequence of 1000 longs among two values", Variant::VariantArray({raw, Variant(1)}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cdrMemoryStream whole;
    WriteVariant(whole, c.value);
    // A fresh stream over the same octets is read with the cap equal to the count, which must
    // succeed.
    cdrMemoryStream at_cap(whole.bufPtr(), whole.bufSize());
    EXPECT_EQ(ReadVariant(at_cap, c.elements).VType(), c.value.VType());
    // With a count of 0, the cap one below would wrap around as uint32_t, so that check runs only
    // for positive counts.
    if (c.elements > 0) {
      cdrMemoryStream past_cap(whole.bufPtr(), whole.bufSize());
      EXPECT_THROW(ReadVariant(past_cap, c.elements - 1), CORBA::MARSHAL);
    }
  }
}

// omniORB copies an any that holds anys once per enclosing any: a chain of a few dozen anys
// inside anys, a few hundred bytes, would keep a thread busy for hours.
TEST(AnyVariant, AnysInsideUnconvertibleAnysAreRefused) {
  cdrMemoryStream chain;
  // Forty anys, each holding the next, around a long.
  for (int i = 0; i < 40; ++i) CORBA::TypeCode::marshalTypeCode(CORBA::_tc_any, chain);
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_long, chain);
  CORBA::Long(1) >>= chain;
  EXPECT_THROW(ReadVariant(chain, kNoElementCap), CORBA::MARSHAL);

  // The same inside an array of variants, and an any as the element of an array.
  cdrMemoryStream element;
  // An AnySeq of one any whose value is itself an any holding a long is refused already at this
  // depth.
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_AnySeq, element);
  CORBA::ULong(1) >>= element;
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_any, element);
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_long, element);
  CORBA::Long(1) >>= element;
  EXPECT_THROW(ReadVariant(element, kNoElementCap), CORBA::MARSHAL);

  // An array whose element type is any is refused too.
  CORBA::TypeCode_var holders = CORBA::TypeCode::NP_array_tc(1, CORBA::_tc_any);
  cdrMemoryStream member;
  CORBA::TypeCode::marshalTypeCode(holders, member);
  CORBA::ULong(1) >>= member;
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_long, member);
  CORBA::Long(1) >>= member;
  EXPECT_THROW(ReadVariant(member, kNoElementCap), CORBA::MARSHAL);
}

TEST(AnyVariant, TruncatedOrOversizedDataFailsCleanly) {
  cdrMemoryStream whole;
  WriteVariant(whole, Variant::ByteArray(std::vector<uint8_t>(1000, 1)));
  cdrMemoryStream truncated;
  // The last 10 octets of a 1000-octet byte array are cut off.
  truncated.put_octet_array(static_cast<const CORBA::Octet*>(whole.bufPtr()),
                            static_cast<int>(whole.bufSize() - 10));
  EXPECT_THROW(ReadVariant(truncated, kNoElementCap), CORBA::MARSHAL);

  cdrMemoryStream oversized;
  CORBA::TypeCode::marshalTypeCode(CORBA::_tc_OctetSeq, oversized);
  // The length announces 0xFFFFFFF0 octets, but none follow.
  CORBA::ULong(0xFFFFFFF0u) >>= oversized;
  EXPECT_THROW(ReadVariant(oversized, kNoElementCap), CORBA::MARSHAL);
}

TEST(AnyVariant, ForeignRawValuesCannotBeSent) {
  // A RawValue of the test's own making, holding no any, cannot be written and raises BAD_PARAM.
  struct Foreign : RawValue {
    std::string Describe() const override { return "foreign"; }
  };
  cdrMemoryStream stream;
  EXPECT_THROW(WriteVariant(stream, Variant::Raw(std::make_shared<Foreign>())), CORBA::BAD_PARAM);
}

}  // namespace
}  // namespace talvex::orb
