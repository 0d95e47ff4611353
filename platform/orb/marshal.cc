/*
 * Writes and reads an operation's values on a CDR stream in parameter order, switching on each
 * WireType to choose the CORBA encoding and the Value alternative. The slots hold one Value per
 * parameter and the result, when present, at index param_count. Requests carry the in and in-out
 * parameters; replies carry the result first, then the out and in-out ones. Each writer's order
 * must match its reader's.
 */
#include "platform/orb/marshal.h"

#include <omniORB4/CORBA.h>

#include "platform/orb/any_variant.h"
#include "platform/orb/bounded_reader.h"
#include "platform/text/utf.h"

namespace talvex::orb {
namespace {

// std::get throws std::bad_variant_access if a slot holds another alternative than its WireType
// implies. kLong and kHresult share the 32-bit encoding, and kDate travels as a double.
void WriteValue(cdrStream& out, WireType type, const Value& value) {
  switch (type) {
    case WireType::kLong:
    case WireType::kHresult:
      static_cast<CORBA::Long>(std::get<int32_t>(value)) >>= out;
      return;
    case WireType::kWideString:
      // Slots hold UTF-8; the wire takes a wide string.
      out.marshalWString(text::Utf8ToWide(std::get<std::string>(value)).c_str());
      return;
    case WireType::kVariant:
      WriteVariant(out, std::get<Variant>(value));
      return;
    case WireType::kChar:
      out.marshalChar(static_cast<CORBA::Char>(std::get<char>(value)));
      return;
    case WireType::kOctet:
      out.marshalOctet(std::get<uint8_t>(value));
      return;
    case WireType::kSingle:
      static_cast<CORBA::Float>(std::get<float>(value)) >>= out;
      return;
    case WireType::kDouble:
    case WireType::kDate:
      static_cast<CORBA::Double>(std::get<double>(value)) >>= out;
      return;
  }
}

// `max_elements`: the cap of a variant (operation.h).
void ReadValue(cdrStream& in, WireType type, uint32_t max_elements, Value& value) {
  // The switch has no default, so a WireType not listed here leaves `value` as it was.
  switch (type) {
    case WireType::kLong:
    case WireType::kHresult: {
      CORBA::Long v;
      v <<= in;
      value = static_cast<int32_t>(v);
      return;
    }
    case WireType::kWideString: {
      value = ReadWideText(in);
      return;
    }
    case WireType::kVariant:
      // Only variants take the element cap; the other types ignore it.
      value = ReadVariant(in, max_elements);
      return;
    case WireType::kChar:
      value = static_cast<char>(in.unmarshalChar());
      return;
    case WireType::kOctet:
      value = static_cast<uint8_t>(in.unmarshalOctet());
      return;
    case WireType::kSingle: {
      CORBA::Float v;
      v <<= in;
      value = static_cast<float>(v);
      return;
    }
    case WireType::kDouble:
    case WireType::kDate: {
      CORBA::Double v;
      v <<= in;
      value = static_cast<double>(v);
      return;
    }
  }
}

}  // namespace

void WriteArguments(cdrStream& out, const Operation& op, const Value* slots) {
  for (std::size_t i = 0; i < op.param_count; ++i) {
    if (op.params[i].direction != Direction::kOut) WriteValue(out, op.params[i].type, slots[i]);
  }
}

// Out parameters have nothing on the request, so their slots are left untouched.
void ReadArguments(cdrStream& in, const Operation& op, Value* slots) {
  for (std::size_t i = 0; i < op.param_count; ++i) {
    const Param& p = op.params[i];
    if (p.direction != Direction::kOut) ReadValue(in, p.type, p.max_elements, slots[i]);
  }
}

void WriteResults(cdrStream& out, const Operation& op, const Value* slots) {
  if (op.result.present) WriteValue(out, op.result.type, slots[op.param_count]);
  for (std::size_t i = 0; i < op.param_count; ++i) {
    if (op.params[i].direction != Direction::kIn) WriteValue(out, op.params[i].type, slots[i]);
  }
}

// `read` rises after each value that is read whole. If a read throws, it tells how many slots were
// filled: with a result and two non-in parameters, a full reply leaves 3.
void ReadResults(cdrStream& in, const Operation& op, Value* slots, std::size_t& read) {
  read = 0;
  if (op.result.present) {
    // Reply values are read with kNoElementCap, not with a parameter's max_elements.
    ReadValue(in, op.result.type, kNoElementCap, slots[op.param_count]);
    ++read;
  }
  for (std::size_t i = 0; i < op.param_count; ++i) {
    if (op.params[i].direction == Direction::kIn) continue;
    ReadValue(in, op.params[i].type, kNoElementCap, slots[i]);
    ++read;
  }
}

}  // namespace talvex::orb
