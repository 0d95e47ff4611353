/*
 * Builds Variant values and answers questions about their kind, bounds and array contents. A
 * value's kind lives in type_ and its payload in int_, real_, text_, array_ or raw_. Arrays reuse
 * the element kind (kByte or kVariant) as type_ and are marked by array_, and VType adds the array
 * flag on top. Copying duplicates array data while raw_ payloads are shared, and wrong casts or
 * accessor use throw through FailCast with names from VarTypeName.
 */
#include "platform/variant/variant.h"

namespace talvex {

// Only one vector is used, chosen by the variant's type_: bytes for kByte, elements for kVariant.
struct Variant::ArrayData {
  int32_t low_bound = 0;
  std::vector<uint8_t> bytes;      // element type kByte
  std::vector<Variant> elements;   // element type kVariant
};

Variant Variant::Null() { return Variant(VarType::kNull); }

Variant Variant::Smallint(int16_t v) {
  Variant r(VarType::kSmallint);
  r.int_ = v;
  return r;
}

Variant Variant::Single(float v) {
  Variant r(VarType::kSingle);
  r.real_ = v;
  return r;
}

// The value is in ten-thousandths: 25000 stands for 2.5.
Variant Variant::Currency(int64_t ten_thousandths) {
  Variant r(VarType::kCurrency);
  r.int_ = ten_thousandths;
  return r;
}

Variant Variant::Date(double tdatetime) {
  Variant r(VarType::kDate);
  r.real_ = tdatetime;
  return r;
}

// OleStr keeps its text in UTF-8 just like String, and the conversions treat the two alike.
Variant Variant::WideText(std::string utf8) {
  Variant r(VarType::kOleStr);
  r.text_ = std::move(utf8);
  return r;
}

Variant Variant::Byte(uint8_t v) {
  Variant r(VarType::kByte);
  r.int_ = v;
  return r;
}

Variant Variant::ByteArray(std::vector<uint8_t> bytes, int32_t low_bound) {
  // A byte array carries kByte like a single byte; the presence of array_ is what sets it apart.
  Variant r(VarType::kByte);
  r.array_ = std::make_shared<ArrayData>();
  r.array_->low_bound = low_bound;
  r.array_->bytes = std::move(bytes);
  return r;
}

Variant Variant::VariantArray(std::vector<Variant> elements, int32_t low_bound) {
  Variant r(VarType::kVariant);
  r.array_ = std::make_shared<ArrayData>();
  r.array_->low_bound = low_bound;
  r.array_->elements = std::move(elements);
  return r;
}

Variant Variant::Raw(std::shared_ptr<const RawValue> raw) {
  Variant r(VarType::kRaw);
  r.raw_ = std::move(raw);
  return r;
}

// array_ is deep-copied so that a copy's Bytes or Elements can change without touching the source,
// while raw_ is shared because its payload is const.
Variant::Variant(const Variant& other)
    : type_(other.type_),
      int_(other.int_),
      real_(other.real_),
      text_(other.text_),
      array_(other.array_ ? std::make_shared<ArrayData>(*other.array_) : nullptr),
      raw_(other.raw_) {}

Variant& Variant::operator=(const Variant& other) {
  // Goes through the copy constructor, so assignment copies arrays the same deep way; the
  // self-check skips a needless copy.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant::~Variant() = default;

uint16_t Variant::VType() const {
  return static_cast<uint16_t>(type_) | (IsArray() ? kVarArrayFlag : 0);
}

// Boolean and Date count as numeric, but arrays never do.
bool Variant::IsNumeric() const {
  if (IsArray()) return false;
  switch (type_) {
    case VarType::kSmallint: case VarType::kInteger: case VarType::kSingle:
    case VarType::kDouble: case VarType::kCurrency: case VarType::kDate:
    case VarType::kBoolean: case VarType::kByte:
      return true;
    default:
      return false;
  }
}

void Variant::FailCast(const char* target) const {
  // The message reads, for example, "Could not convert variant of type (Null) into type
  // (Integer)".
  throw VariantError("Could not convert variant of type (" + VarTypeName(VType()) +
                     ") into type (" + target + ")");
}

int32_t Variant::LowBound() const {
  if (!array_) FailCast("Array");
  return array_->low_bound;
}

int32_t Variant::HighBound() const {
  if (!array_) FailCast("Array");
  // Size comes from whichever vector matches type_: {1,2,3} from bound 0 gives 2, and an empty
  // array from bound 1 gives 0.
  size_t size = type_ == VarType::kByte ? array_->bytes.size() : array_->elements.size();
  return array_->low_bound + static_cast<int32_t>(size) - 1;
}

const std::vector<uint8_t>& Variant::Bytes() const {
  if (!IsByteArray()) FailCast("Array of Byte");
  return array_->bytes;
}

std::vector<uint8_t>& Variant::Bytes() {
  if (!IsByteArray()) FailCast("Array of Byte");
  return array_->bytes;
}

const std::vector<Variant>& Variant::Elements() const {
  if (!IsVariantArray()) FailCast("Array of Variant");
  return array_->elements;
}

std::vector<Variant>& Variant::Elements() {
  if (!IsVariantArray()) FailCast("Array of Variant");
  return array_->elements;
}

std::string VarTypeName(uint16_t vtype) {
  const char* name = "Unknown";
  // The array flag is masked off before the lookup, and unlisted codes are named Unknown.
  switch (static_cast<VarType>(vtype & ~kVarArrayFlag)) {
    case VarType::kEmpty: name = "Empty"; break;
    case VarType::kNull: name = "Null"; break;
    case VarType::kSmallint: name = "Smallint"; break;
    case VarType::kInteger: name = "Integer"; break;
    case VarType::kSingle: name = "Single"; break;
    case VarType::kDouble: name = "Double"; break;
    case VarType::kCurrency: name = "Currency"; break;
    case VarType::kDate: name = "Date"; break;
    case VarType::kOleStr: name = "OleStr"; break;
    case VarType::kBoolean: name = "Boolean"; break;
    case VarType::kVariant: name = "Variant"; break;
    case VarType::kByte: name = "Byte"; break;
    case VarType::kString: name = "String"; break;
    case VarType::kRaw: name = "Raw"; break;
  }
  return (vtype & kVarArrayFlag) ? std::string("Array of ") + name : std::string(name);
}

}  // namespace talvex
