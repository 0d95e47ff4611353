#include "platform/orb/typecode_check.h"

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace talvex::orb {
namespace {

[[noreturn]] void Malformed() { throw CORBA::MARSHAL(0, CORBA::COMPLETED_NO); }

CORBA::TypeCode_ptr BasicType(CORBA::ULong kind) {
  switch (kind) {
    case CORBA::tk_null: return CORBA::_tc_null;
    case CORBA::tk_void: return CORBA::_tc_void;
    case CORBA::tk_short: return CORBA::_tc_short;
    case CORBA::tk_long: return CORBA::_tc_long;
    case CORBA::tk_ushort: return CORBA::_tc_ushort;
    case CORBA::tk_ulong: return CORBA::_tc_ulong;
    case CORBA::tk_float: return CORBA::_tc_float;
    case CORBA::tk_double: return CORBA::_tc_double;
    case CORBA::tk_boolean: return CORBA::_tc_boolean;
    case CORBA::tk_char: return CORBA::_tc_char;
    case CORBA::tk_octet: return CORBA::_tc_octet;
    case CORBA::tk_longlong: return CORBA::_tc_longlong;
    case CORBA::tk_ulonglong: return CORBA::_tc_ulonglong;
    case CORBA::tk_longdouble: return CORBA::_tc_longdouble;
    case CORBA::tk_wchar: return CORBA::_tc_wchar;
    default: return nullptr;
  }
}

// Where a type code may stand.
struct Place {
  bool outermost;     // the any's own type, or an alias of it
  bool any_allowed;   // the element of an outermost sequence (an array of variants)
  bool in_container;  // inside a sequence or an array
};

// Reads a type code octet by octet. Outside encapsulations, values follow the request's own
// alignment and byte order; inside, alignment counts from the encapsulation's first octet and
// the byte order is the one that octet names.
class TypeCodeReader {
 public:
  explicit TypeCodeReader(cdrStream& in) : in_(in) {}

  CORBA::TypeCode_ptr Type(int depth, Place place) {
    const CORBA::ULong kind = ULong();
    if (CORBA::TypeCode_ptr basic = BasicType(kind)) {
      const bool empty = kind == CORBA::tk_null || kind == CORBA::tk_void;
      if (empty && place.in_container) Malformed();
      return CORBA::TypeCode::_duplicate(basic);
    }
    switch (kind) {
      case CORBA::tk_any:
        if (!place.any_allowed) Malformed();
        return CORBA::TypeCode::_duplicate(CORBA::_tc_any);
      case CORBA::tk_string:
        return CORBA::TypeCode::NP_string_tc(ULong());
      case CORBA::tk_wstring:
        return CORBA::TypeCode::NP_wstring_tc(ULong());
      case CORBA::tk_alias:
      case CORBA::tk_sequence:
      case CORBA::tk_array:
        if (depth >= kMaxTypeCodeDepth) Malformed();
        return Complex(kind, depth + 1, place);
      default:
        Malformed();
    }
  }

 private:
  struct Encapsulation {
    uint64_t start;  // offset of its byte-order octet
    uint64_t end;    // offset just past its last octet
    bool little_endian;
  };

  CORBA::TypeCode_ptr Complex(CORBA::ULong kind, int depth, Place place) {
    Enter();
    CORBA::TypeCode_var result;
    if (kind == CORBA::tk_alias) {
      const std::string id = Name();
      const std::string name = Name();
      CORBA::TypeCode_var content = Type(depth, place);
      result = CORBA::TypeCode::NP_alias_tc(id.c_str(), name.c_str(), content);
    } else {
      const bool sequence = kind == CORBA::tk_sequence;
      CORBA::TypeCode_var element =
          Type(depth, {false, sequence && place.outermost, true});
      const CORBA::ULong size = ULong();  // a sequence's bound, an array's length
      if (!sequence && size == 0) Malformed();
      result = sequence ? CORBA::TypeCode::NP_sequence_tc(size, element)
                        : CORBA::TypeCode::NP_array_tc(size, element);
    }
    Leave();
    return result._retn();
  }

  void Enter() {
    const CORBA::ULong length = ULong();
    if (length == 0) Malformed();
    if (open_ == 0) {
      if (!in_.checkInputOverrun(1, length)) Malformed();
      offset_ = 0;
    } else if (length > stack_[open_ - 1].end - offset_) {
      Malformed();
    }
    const uint64_t start = offset_;
    const CORBA::Octet order = Octet();
    if (order > 1) Malformed();
    stack_[open_++] = {start, start + length, order == 1};
  }

  void Leave() {
    if (offset_ != stack_[--open_].end) Malformed();
  }

  CORBA::Octet Octet() {
    if (open_ != 0 && offset_ >= stack_[open_ - 1].end) Malformed();
    ++offset_;
    return in_.unmarshalOctet();
  }

  CORBA::ULong ULong() {
    if (open_ == 0) {
      CORBA::ULong value;
      value <<= in_;
      return value;
    }
    const Encapsulation& inner = stack_[open_ - 1];
    while ((offset_ - inner.start) % 4 != 0) Octet();
    CORBA::ULong value = 0;
    for (int i = 0; i < 4; ++i) {
      const CORBA::ULong octet = Octet();
      value = inner.little_endian ? value | octet << (8 * i) : value << 8 | octet;
    }
    return value;
  }

  // A repository id or name: bounded, NUL-terminated, no other NUL.
  std::string Name() {
    const CORBA::ULong length = ULong();
    if (length == 0 || length > kMaxTypeCodeName) Malformed();
    if (length > stack_[open_ - 1].end - offset_) Malformed();
    std::string text(length, '\0');
    in_.get_octet_array(reinterpret_cast<CORBA::Octet*>(text.data()), static_cast<int>(length));
    offset_ += length;
    if (text.back() != '\0' || std::memchr(text.data(), '\0', length - 1) != nullptr) Malformed();
    text.pop_back();
    return text;
  }

  cdrStream& in_;
  uint64_t offset_ = 0;  // octets read since the outermost encapsulation began
  Encapsulation stack_[kMaxTypeCodeDepth];
  int open_ = 0;
};

}  // namespace

CORBA::TypeCode* ReadTypeCode(cdrStream& in) {
  TypeCodeReader reader(in);
  return reader.Type(0, {true, false, false});
}

}  // namespace talvex::orb
