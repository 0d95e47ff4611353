#include "platform/db/field_value.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/timestamp_text.h"

namespace talvex::db::internal {

std::optional<DataType> BuiltinFieldType(unsigned oid, int typmod) {
  switch (oid) {
    case 16: return otBoolean;
    case 17: return otBLOB;
    case 20: case 21: case 23: case 26: return otInteger;
    case 700: case 701: return otFloat;
    case 1700: {
      // NUMBER(p, s): an integer when the scale is 0 and the digits fit 32 bits.
      if (typmod < 4) return otFloat;
      const int precision = ((typmod - 4) >> 16) & 0xffff;
      const int scale = (typmod - 4) & 0xffff;
      return scale == 0 && precision <= 9 ? otInteger : otFloat;
    }
    case 1082: case 1114: case 1184: return otDate;
    case 1042: return otChar;
    case 18: case 19: case 25: case 1043: case 705: return otString;
    // void, what a procedure called in a select list answers (the labels, package
    // registration): a string, as its pseudo-type category gives, without asking the catalog
    // on every new backend.
    case 2278: return otString;
    default: return std::nullopt;
  }
}

DataType CategoryFieldType(char category) {
  switch (category) {
    case 'N': return otFloat;
    case 'D': return otDate;
    case 'B': return otBoolean;
    default: return otString;
  }
}

Value ParseFieldText(std::string_view text, DataType type) {
  switch (type) {
    case otInteger: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size()) return Value(v);
      return Value(std::string(text)).AsFloat();  // beyond 64 bits
    }
    case otFloat: case otNumber: return Value(std::string(text)).AsFloat();
    case otBoolean: return Value(!text.empty() && text[0] == 't');
    case otDate: {
      if (auto serial = ParseTimestamp(text)) return Value(DateTime{*serial});
      throw DbError("Date out of range: " + std::string(text));
    }
    case otBLOB: {
      // PQunescapeBytea wants a terminated string.
      const std::string escaped(text);
      size_t size = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(escaped.c_str()), &size);
      if (bytes == nullptr) throw DbError("Out of memory reading a byte string");
      Bytes value(bytes, bytes + size);
      PQfreemem(bytes);
      return Value(std::move(value));
    }
    default: return Value(std::string(text));
  }
}

std::string FieldText(const Value& value, DataType type) {
  if (type != otBLOB) return value.AsString();
  static constexpr char kHex[] = "0123456789abcdef";
  const Bytes bytes = value.AsBytes();
  std::string text = "\\x";
  text.reserve(2 + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

Value ConvertToType(const Value& value, DataType type) {
  if (value.IsNull()) return value;
  switch (type) {
    case otInteger: return Value(value.AsInteger());
    case otFloat: case otNumber: return Value(value.AsFloat());
    case otDate: return Value(value.AsDate());
    case otBoolean: return Value(value.AsBoolean());
    case otBLOB: return value.kind() == Value::Kind::kBytes ? value : Value(value.AsBytes());
    default:
      if (value.kind() == Value::Kind::kBytes) throw DbError("A byte string cannot be a text value");
      return Value(value.AsString());
  }
}

}  // namespace talvex::db::internal
