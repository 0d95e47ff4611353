/*
 * Checks ReadTypeCode, which reads one CDR-encoded type code from an omniORB memory stream before
 * omniORB itself parses it. Type codes that omniORB marshals for variants and raw values must read
 * back equal to themselves, and big-endian encapsulations must be read in their own byte order.
 * Hand-built octets from the testing type_codes helpers supply the refused cases: other kinds,
 * anys outside an array of variants, element types of null or void, zero-length arrays,
 * encapsulations whose length or byte-order octet is wrong, repository ids that are too long or
 * badly terminated, and nesting one level past kMaxTypeCodeDepth. Each refused case must throw
 * CORBA::MARSHAL.
 */
#include "platform/orb/typecode_check.h"

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <string>
#include <vector>

#include "platform/orb/testing/type_codes.h"

namespace talvex::orb {
namespace {

using testing::AliasType;
using testing::ArrayType;
using testing::ByteOrder;
using testing::Encapsulated;
using testing::KindOnly;
using testing::NameOf;
using testing::NestedSequences;
using testing::SequenceType;
using testing::TextType;
using testing::ULongOf;

// Copies the octets into a memory stream and reads one type code from it. checkInputOverrun(1, 1)
// is true while at least one octet remains, so the expectation requires the reader to consume the
// octets exactly.
CORBA::TypeCode_ptr Check(const std::string& bytes) {
  cdrMemoryStream stream;
  stream.put_octet_array(reinterpret_cast<const CORBA::Octet*>(bytes.data()),
                         static_cast<int>(bytes.size()));
  // The _var owns the result until _retn hands it to the caller.
  CORBA::TypeCode_var type = ReadTypeCode(stream);
  EXPECT_FALSE(stream.checkInputOverrun(1, 1)) << "octets left after the type code";
  return type._retn();
}

// Wraps tk_long in `depth` aliases, one nesting level each.
CORBA::TypeCode_ptr Chain(int depth) {
  CORBA::TypeCode_var type = CORBA::TypeCode::_duplicate(CORBA::_tc_long);
  for (int i = 0; i < depth; ++i) type = CORBA::TypeCode::NP_alias_tc("IDL:A:1.0", "A", type);
  return type._retn();
}

// Each type code is marshalled by omniORB and read back by ReadTypeCode. equal() must hold, so
// nothing is lost or reordered in the reading.
TEST(TypeCodeCheck, AcceptsWhatVariantsAndRawValuesUseAsOmniOrbWritesIt) {
  std::vector<CORBA::TypeCode_var> accepted;
  for (CORBA::TypeCode_ptr basic :
       {CORBA::_tc_null, CORBA::_tc_void, CORBA::_tc_short, CORBA::_tc_long, CORBA::_tc_ushort,
        CORBA::_tc_ulong, CORBA::_tc_float, CORBA::_tc_double, CORBA::_tc_boolean,
        CORBA::_tc_char, CORBA::_tc_octet, CORBA::_tc_longlong, CORBA::_tc_ulonglong,
        CORBA::_tc_longdouble, CORBA::_tc_wchar, CORBA::_tc_string, CORBA::_tc_wstring,
        CORBA::_tc_OctetSeq, CORBA::_tc_AnySeq, CORBA::_tc_LongSeq, CORBA::_tc_StringSeq}) {
    accepted.emplace_back(CORBA::TypeCode::_duplicate(basic));
  }
  accepted.emplace_back(CORBA::TypeCode::NP_string_tc(10));
  accepted.emplace_back(CORBA::TypeCode::NP_sequence_tc(5, CORBA::_tc_any));
  CORBA::TypeCode_var short_text = CORBA::TypeCode::NP_wstring_tc(2);
  accepted.emplace_back(CORBA::TypeCode::NP_array_tc(3, short_text));
  accepted.emplace_back(
      CORBA::TypeCode::NP_alias_tc("IDL:TalvexServer/Date:1.0", "Date", CORBA::_tc_double));
  // Exactly kMaxTypeCodeDepth aliases are accepted. The "33 levels" case below adds one more and
  // is refused.
  accepted.emplace_back(Chain(kMaxTypeCodeDepth));
  for (const CORBA::TypeCode_var& type : accepted) {
    SCOPED_TRACE(static_cast<int>(type->kind()));
    cdrMemoryStream stream;
    CORBA::TypeCode::marshalTypeCode(type, stream);
    CORBA::TypeCode_var read = ReadTypeCode(stream);
    EXPECT_TRUE(read->equal(type));
  }
}

TEST(TypeCodeCheck, ReadsEncapsulationsInTheirOwnByteOrder) {
  // Both the alias and its long long content are encoded big-endian, inside the alias's own
  // big-endian encapsulation.
  CORBA::TypeCode_var type = Check(
      AliasType("IDL:TalvexServer/Currency:1.0", "Currency",
                KindOnly(CORBA::tk_longlong, ByteOrder::kBig), ByteOrder::kBig));
  EXPECT_EQ(type->kind(), CORBA::tk_alias);
  EXPECT_STREQ(type->id(), "IDL:TalvexServer/Currency:1.0");
  CORBA::TypeCode_var content = type->content_type();
  EXPECT_EQ(content->kind(), CORBA::tk_longlong);
  // The array length of 7 is read correctly only if the big-endian encapsulation's own order is
  // honoured.
  CORBA::TypeCode_var array = Check(ArrayType(KindOnly(CORBA::tk_short, ByteOrder::kBig), 7,
                                              ByteOrder::kBig));
  EXPECT_EQ(array->length(), 7u);
}

TEST(TypeCodeCheck, RefusesOtherKindsMisplacedAnysAndMalformedEncapsulations) {
  const std::string long_type = KindOnly(CORBA::tk_long);
  // A struct member: its name, two zero octets, then the member's type.
  const std::string member = NameOf("m") + std::string(2, '\0') + long_type;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"indirection", KindOnly(0xFFFFFFFF) + ULongOf(0xFFFFFFF8)},
      {"TypeCode", KindOnly(CORBA::tk_TypeCode)},
      {"Principal", KindOnly(CORBA::tk_Principal)},
      {"fixed", KindOnly(CORBA::tk_fixed) + ULongOf(0x00020005)},
      {"unknown kind", KindOnly(99)},
      {"struct", Encapsulated(CORBA::tk_struct, NameOf("IDL:S:1.0") + std::string(2, '\0') +
                                                    NameOf("S") + std::string(2, '\0') +
                                                    ULongOf(1) + member)},
      {"objref", Encapsulated(CORBA::tk_objref, NameOf("IDL:O:1.0") + std::string(2, '\0') +
                                                    NameOf("O"))},
      {"enum", Encapsulated(CORBA::tk_enum, NameOf("IDL:E:1.0") + std::string(2, '\0') +
                                                NameOf("E") + std::string(2, '\0') + ULongOf(0))},
      {"value", testing::MalformedValueType()},
      {"value box", Encapsulated(CORBA::tk_value_box, NameOf("IDL:B:1.0") +
                                                          std::string(2, '\0') + NameOf("B") +
                                                          std::string(2, '\0') + long_type)},
      {"any outside an array of variants", KindOnly(CORBA::tk_any)},
      {"array of anys", ArrayType(KindOnly(CORBA::tk_any), 1)},
      {"any inside an inner sequence", SequenceType(SequenceType(KindOnly(CORBA::tk_any)))},
      {"sequence of nulls", SequenceType(KindOnly(CORBA::tk_null))},
      {"array of voids behind an alias",
       ArrayType(AliasType("IDL:N:1.0", "N", KindOnly(CORBA::tk_void)), 4)},
      {"array of length 0", ArrayType(long_type, 0)},
      {"empty encapsulation", SequenceType(Encapsulated(CORBA::tk_alias, "", ByteOrder::kLittle,
                                             ByteOrder::kLittle, 0))},
      {"encapsulation longer than its content",
       Encapsulated(CORBA::tk_sequence, long_type + ULongOf(0), ByteOrder::kLittle,
                    ByteOrder::kLittle, 12 + 4) +
           ULongOf(0)},
      {"encapsulation shorter than its content",
       Encapsulated(CORBA::tk_sequence, long_type + ULongOf(0), ByteOrder::kLittle,
                    ByteOrder::kLittle, 8)},
      {"inner encapsulation past the outer one",
       AliasType("IDL:A:1.0", "A",
                 Encapsulated(CORBA::tk_sequence, long_type + ULongOf(0), ByteOrder::kLittle,
                              ByteOrder::kLittle, 0x7FFFFFFF))},
      {"byte order octet 2", Encapsulated(CORBA::tk_sequence, long_type + ULongOf(0),
                                          ByteOrder::kLittle, static_cast<ByteOrder>(2))},
      {"encapsulation of 2^32-1 octets",
       Encapsulated(CORBA::tk_sequence, long_type + ULongOf(0), ByteOrder::kLittle,
                    ByteOrder::kLittle, 0xFFFFFFFF)},
      {"repository id over the bound",
       AliasType(std::string(kMaxTypeCodeName, 'i'), "A", long_type)},
      {"repository id without its NUL",
       Encapsulated(CORBA::tk_alias, ULongOf(2) + "ab" + std::string(2, '\0') + NameOf("A") +
                                         std::string(2, '\0') + long_type)},
      {"repository id with a NUL inside", AliasType(std::string("a\0b", 3), "A", long_type)},
      {"33 levels", [] {
         std::string type = KindOnly(CORBA::tk_long);
         // The loop runs kMaxTypeCodeDepth + 1 times, one alias beyond the deepest chain the
         // accepting test reads.
         for (int i = 0; i <= kMaxTypeCodeDepth; ++i) type = AliasType("IDL:A:1.0", "A", type);
         return type;
       }()},
      {"20,000 levels", NestedSequences(20000)},
  };
  // Each case gets a fresh stream, so the octets one case leaves unread cannot affect the next.
  for (const Case& c : cases) {
    cdrMemoryStream stream;
    stream.put_octet_array(reinterpret_cast<const CORBA::Octet*>(c.bytes.data()),
                           static_cast<int>(c.bytes.size()));
    // The temporary _var releases the type code if ReadTypeCode returns instead of throwing, and
    // the EXPECT then fails with the case's label.
    EXPECT_THROW(CORBA::TypeCode_var(ReadTypeCode(stream)), CORBA::MARSHAL) << c.what;
  }
}

TEST(TypeCodeCheck, TheHandMadeNestingIsWellFormed) {
  // Check also confirms that the helper's octets are consumed exactly, so the 20,000-level case is
  // refused for its depth and not for a flaw in its encoding.
  CORBA::TypeCode_var type = Check(NestedSequences(kMaxTypeCodeDepth));
  // Walks down the kMaxTypeCodeDepth sequence levels to the long at the bottom.
  for (int i = 0; i < kMaxTypeCodeDepth; ++i) {
    ASSERT_EQ(type->kind(), CORBA::tk_sequence);
    type = type->content_type();
  }
  EXPECT_EQ(type->kind(), CORBA::tk_long);
}

}  // namespace
}  // namespace talvex::orb
