#include "platform/orb/any_variant.h"

#include <omniORB4/CORBA.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/orb/bounded_reader.h"
#include "platform/orb/operation.h"
#include "platform/orb/typecode_check.h"
#include "platform/text/utf.h"

namespace talvex::orb {
namespace {

// Variant arrays nest; a client cannot make us recurse deeper than this.
constexpr int kMaxDepth = 32;

constexpr const char* kDateId = "IDL:TalvexServer/Date:1.0";
constexpr const char* kCurrencyId = "IDL:TalvexServer/Currency:1.0";

CORBA::TypeCode_ptr DateType() {
  static const CORBA::TypeCode_var type =
      CORBA::TypeCode::NP_alias_tc(kDateId, "Date", CORBA::_tc_double);
  return type.in();
}

CORBA::TypeCode_ptr CurrencyType() {
  static const CORBA::TypeCode_var type =
      CORBA::TypeCode::NP_alias_tc(kCurrencyId, "Currency", CORBA::_tc_longlong);
  return type.in();
}

class RawAny final : public RawValue {
 public:
  explicit RawAny(CORBA::Any&& any) { any_.NP_swap(any); }
  std::string Describe() const override {
    CORBA::TypeCode_var type = any_.type();
    return "CORBA any of kind " + std::to_string(static_cast<int>(type->kind()));
  }
  const CORBA::Any& any() const { return any_; }

 private:
  CORBA::Any any_;
};

[[noreturn]] void Malformed() { throw CORBA::MARSHAL(0, CORBA::COMPLETED_NO); }

void WriteValue(cdrStream& out, const Variant& value, int depth);

void WriteTyped(cdrStream& out, CORBA::TypeCode_ptr type) {
  CORBA::TypeCode::marshalTypeCode(type, out);
}

void WriteArray(cdrStream& out, const Variant& value, int depth) {
  if (value.IsByteArray()) {
    const std::vector<uint8_t>& bytes = value.Bytes();
    WriteTyped(out, CORBA::_tc_OctetSeq);
    CORBA::ULong length = static_cast<CORBA::ULong>(bytes.size());
    length >>= out;
    if (length != 0) out.put_octet_array(bytes.data(), static_cast<int>(length));
    return;
  }
  const std::vector<Variant>& elements = value.Elements();
  WriteTyped(out, CORBA::_tc_AnySeq);
  CORBA::ULong length = static_cast<CORBA::ULong>(elements.size());
  length >>= out;
  for (const Variant& element : elements) WriteValue(out, element, depth + 1);
}

void WriteValue(cdrStream& out, const Variant& value, int depth) {
  if (depth > kMaxDepth) throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_MAYBE);
  if (value.IsArray()) return WriteArray(out, value, depth);
  switch (value.type()) {
    case VarType::kEmpty:
      WriteTyped(out, CORBA::_tc_void);
      return;
    case VarType::kNull:
      WriteTyped(out, CORBA::_tc_null);
      return;
    case VarType::kSmallint:
      WriteTyped(out, CORBA::_tc_short);
      static_cast<CORBA::Short>(value.ToInt32()) >>= out;
      return;
    case VarType::kInteger:
      WriteTyped(out, CORBA::_tc_long);
      static_cast<CORBA::Long>(value.ToInt32()) >>= out;
      return;
    case VarType::kSingle:
      WriteTyped(out, CORBA::_tc_float);
      static_cast<CORBA::Float>(value.ToDouble()) >>= out;
      return;
    case VarType::kDouble:
      WriteTyped(out, CORBA::_tc_double);
      static_cast<CORBA::Double>(value.ToDouble()) >>= out;
      return;
    case VarType::kCurrency:
      WriteTyped(out, CurrencyType());
      static_cast<CORBA::LongLong>(value.CurrencyValue()) >>= out;
      return;
    case VarType::kDate:
      WriteTyped(out, DateType());
      static_cast<CORBA::Double>(value.ToDate()) >>= out;
      return;
    case VarType::kOleStr:
      WriteTyped(out, CORBA::_tc_wstring);
      out.marshalWString(text::Utf8ToWide(value.ToString()).c_str());
      return;
    case VarType::kString:
      WriteTyped(out, CORBA::_tc_string);
      out.marshalString(value.ToString().c_str());
      return;
    case VarType::kBoolean:
      WriteTyped(out, CORBA::_tc_boolean);
      out.marshalBoolean(value.ToBool());
      return;
    case VarType::kByte:
      WriteTyped(out, CORBA::_tc_octet);
      out.marshalOctet(static_cast<CORBA::Octet>(value.ToInt32()));
      return;
    case VarType::kRaw:
      if (const CORBA::Any* any = RawAnyOf(value)) {
        *any >>= out;
        return;
      }
      break;
    case VarType::kVariant:
      break;
  }
  throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_MAYBE);
}

// Elements of arrays of variants that the value being read may still hold.
class ElementBudget {
 public:
  explicit ElementBudget(uint32_t left) : left_(left) {}
  // Counts an array's elements before any of them is made.
  void Take(uint32_t elements) {
    if (elements > left_) Malformed();
    left_ -= elements;
  }

 private:
  uint32_t left_;
};

Variant ReadValue(cdrStream& in, ElementBudget& budget, int depth);

template <class T>
void Copy(cdrStream& in, cdrStream& out) {
  T value;
  value <<= in;
  value >>= out;
}

// Copies a value of a type that ReadTypeCode accepted outside an array of variants (so holding
// no anys), each length read as its bytes arrive. Every element takes at least one octet, so
// the time is linear in the octets received.
void CopyValue(cdrStream& in, CORBA::TypeCode_ptr type, cdrStream& out) {
  switch (type->kind()) {
    case CORBA::tk_null:
    case CORBA::tk_void:
      return;
    case CORBA::tk_short: return Copy<CORBA::Short>(in, out);
    case CORBA::tk_ushort: return Copy<CORBA::UShort>(in, out);
    case CORBA::tk_long: return Copy<CORBA::Long>(in, out);
    case CORBA::tk_ulong: return Copy<CORBA::ULong>(in, out);
    case CORBA::tk_longlong: return Copy<CORBA::LongLong>(in, out);
    case CORBA::tk_ulonglong: return Copy<CORBA::ULongLong>(in, out);
    case CORBA::tk_float: return Copy<CORBA::Float>(in, out);
    case CORBA::tk_double: return Copy<CORBA::Double>(in, out);
    case CORBA::tk_longdouble: return out.marshalLongDouble(in.unmarshalLongDouble());
    case CORBA::tk_boolean: return out.marshalBoolean(in.unmarshalBoolean());
    case CORBA::tk_octet: return out.marshalOctet(in.unmarshalOctet());
    case CORBA::tk_char: return out.marshalChar(in.unmarshalChar());
    case CORBA::tk_wchar: return out.marshalWChar(in.unmarshalWChar());
    case CORBA::tk_string: {
      CORBA::String_var text = ReadString(in, type->length());
      return out.marshalString(text.in(), static_cast<int>(type->length()));
    }
    case CORBA::tk_wstring: {
      CORBA::WString_var text = ReadWString(in, type->length());
      return out.marshalWString(text.in(), static_cast<int>(type->length()));
    }
    case CORBA::tk_alias: {
      CORBA::TypeCode_var content = type->content_type();
      return CopyValue(in, content, out);
    }
    case CORBA::tk_sequence:
    case CORBA::tk_array: {
      CORBA::TypeCode_var element = type->content_type();
      CORBA::ULong length = type->length();
      if (type->kind() == CORBA::tk_sequence) {
        length = ReadLength(in, 1, length);
        length >>= out;
      }
      for (CORBA::ULong i = 0; i < length; ++i) CopyValue(in, element, out);
      return;
    }
    default:
      Malformed();
  }
}

Variant ReadRaw(cdrStream& in, CORBA::TypeCode_ptr type) {
  cdrMemoryStream data;
  CopyValue(in, type, data);
  CORBA::Any any(type, nullptr);  // typed and empty: the data follows
  any.NP_unmarshalDataOnly(data);
  return Variant::Raw(std::make_shared<RawAny>(std::move(any)));
}

Variant ReadSequence(cdrStream& in, CORBA::TypeCode_ptr type, CORBA::TypeCode_ptr original,
                     ElementBudget& budget, int depth) {
  CORBA::TypeCode_var element = type->content_type();
  while (element->kind() == CORBA::tk_alias) element = element->content_type();
  if (element->kind() == CORBA::tk_octet) {
    return Variant::ByteArray(ReadOctets(in, ReadLength(in, 1, type->length())));
  }
  if (element->kind() == CORBA::tk_any) {
    if (depth >= kMaxDepth) Malformed();
    // Each element is at least a type code's kind (4 bytes). The cap counts the announced
    // elements before any is made; room is made as they arrive.
    CORBA::ULong length = ReadLength(in, 4, type->length(), kHeldPerVariant);
    budget.Take(length);
    std::vector<Variant> elements;
    elements.reserve(std::min<CORBA::ULong>(length, 64));
    for (CORBA::ULong i = 0; i < length; ++i) {
      elements.push_back(ReadValue(in, budget, depth + 1));
    }
    return Variant::VariantArray(std::move(elements));
  }
  return ReadRaw(in, original);
}

Variant ReadData(cdrStream& in, CORBA::TypeCode_ptr original, ElementBudget& budget, int depth) {
  CORBA::TypeCode_var type = CORBA::TypeCode::_duplicate(original);
  while (type->kind() == CORBA::tk_alias) {
    const char* id = type->id();
    CORBA::TypeCode_var content = type->content_type();
    if (std::strcmp(id, kDateId) == 0 && content->kind() == CORBA::tk_double) {
      CORBA::Double serial;
      serial <<= in;
      return Variant::Date(serial);
    }
    if (std::strcmp(id, kCurrencyId) == 0 && content->kind() == CORBA::tk_longlong) {
      CORBA::LongLong amount;
      amount <<= in;
      return Variant::Currency(amount);
    }
    type = content._retn();
  }
  switch (type->kind()) {
    case CORBA::tk_void:
      return Variant();
    case CORBA::tk_null:
      return Variant::Null();
    case CORBA::tk_short: {
      CORBA::Short v;
      v <<= in;
      return Variant::Smallint(v);
    }
    case CORBA::tk_long: {
      CORBA::Long v;
      v <<= in;
      return Variant(static_cast<int32_t>(v));
    }
    case CORBA::tk_float: {
      CORBA::Float v;
      v <<= in;
      return Variant::Single(v);
    }
    case CORBA::tk_double: {
      CORBA::Double v;
      v <<= in;
      return Variant(static_cast<double>(v));
    }
    case CORBA::tk_boolean:
      return Variant(static_cast<bool>(in.unmarshalBoolean()));
    case CORBA::tk_octet:
      return Variant::Byte(in.unmarshalOctet());
    case CORBA::tk_string: {
      CORBA::String_var text = ReadString(in, type->length());
      return Variant(std::string(text.in()));
    }
    case CORBA::tk_wstring: {
      return Variant::WideText(ReadWideText(in, type->length()));
    }
    case CORBA::tk_sequence:
      return ReadSequence(in, type, original, budget, depth);
    default:
      return ReadRaw(in, original);
  }
}

Variant ReadValue(cdrStream& in, ElementBudget& budget, int depth) {
  CORBA::TypeCode_var type = ReadTypeCode(in);
  return ReadData(in, type, budget, depth);
}

}  // namespace

void WriteVariant(cdrStream& out, const Variant& value) { WriteValue(out, value, 0); }

Variant ReadVariant(cdrStream& in, uint32_t max_elements) {
  ElementBudget budget(max_elements);
  return ReadValue(in, budget, 0);
}

void VariantToAny(const Variant& value, CORBA::Any& any) {
  cdrMemoryStream stream;
  WriteVariant(stream, value);
  any <<= stream;
}

Variant AnyToVariant(const CORBA::Any& any) {
  cdrMemoryStream stream;
  any >>= stream;
  return ReadVariant(stream, kNoElementCap);
}

const CORBA::Any* RawAnyOf(const Variant& value) {
  auto* raw = dynamic_cast<const RawAny*>(value.RawPayload().get());
  return raw ? &raw->any() : nullptr;
}

}  // namespace talvex::orb
