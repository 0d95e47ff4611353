#pragma once
// The Variant that crosses the wire and fills packed tables: a value of one of the kinds the
// server uses, with the conversions the server relies on. Arrays are one-dimensional with a low
// bound, of bytes (contiguous, cheap to move) or of variants. Copying a Variant copies its value,
// arrays included (value semantics, as the clients' variants have).
//
// Conversions are culture-independent: numbers as text use '.' and no grouping; dates as text
// are "dd.mm.yyyy hh:nn:ss" (the time omitted at midnight). An impossible conversion throws
// VariantError; nothing is ever silently defaulted except Empty, which converts to 0, "" or False.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex {

// Type codes as the clients' variants number them.
enum class VarType : uint16_t {
  kEmpty = 0,
  kNull = 1,
  kSmallint = 2,
  kInteger = 3,
  kSingle = 4,
  kDouble = 5,
  kCurrency = 6,
  kDate = 7,       // TDateTime: days since 30 Dec 1899, the fraction is the time of day
  kOleStr = 8,     // wide text (UTF-16 on the wire, UTF-8 here)
  kBoolean = 11,
  kVariant = 12,   // element type of variant arrays
  kByte = 17,
  kString = 256,   // 8-bit text (UTF-8 here)
  kRaw = 0x0101,   // a broker value that could not be converted, kept opaque
};
constexpr uint16_t kVarArrayFlag = 0x2000;

class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An opaque value from the broker; the broker layer derives from it.
class RawValue {
 public:
  virtual ~RawValue() = default;
  virtual std::string Describe() const = 0;
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(int32_t v) : type_(VarType::kInteger), int_(v) {}
  Variant(double v) : type_(VarType::kDouble), real_(v) {}
  Variant(bool v) : type_(VarType::kBoolean), int_(v ? 1 : 0) {}
  Variant(std::string v) : type_(VarType::kString), text_(std::move(v)) {}
  Variant(const char* v) : Variant(std::string(v)) {}

  static Variant Null();
  static Variant Smallint(int16_t v);
  static Variant Single(float v);
  static Variant Currency(int64_t ten_thousandths);
  static Variant Date(double tdatetime);
  static Variant WideText(std::string utf8);
  static Variant Byte(uint8_t v);
  static Variant ByteArray(std::vector<uint8_t> bytes, int32_t low_bound = 0);
  static Variant VariantArray(std::vector<Variant> elements, int32_t low_bound = 0);
  static Variant Raw(std::shared_ptr<const RawValue> raw);

  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant();

  // Element type for arrays; VType() adds kVarArrayFlag.
  VarType type() const { return type_; }
  uint16_t VType() const;
  bool IsEmpty() const { return type_ == VarType::kEmpty; }
  bool IsNull() const { return type_ == VarType::kNull; }
  bool IsArray() const { return array_ != nullptr; }
  bool IsByteArray() const { return IsArray() && type_ == VarType::kByte; }
  bool IsVariantArray() const { return IsArray() && type_ == VarType::kVariant; }
  bool IsText() const { return !IsArray() && (type_ == VarType::kString || type_ == VarType::kOleStr); }
  bool IsNumeric() const;  // integer, float, currency, date, boolean or byte scalar

  // Conversions; each throws VariantError when impossible.
  int32_t ToInt32() const;      // floats round half to even; texts are parsed
  int64_t ToInt64() const;
  double ToDouble() const;      // dates give their serial, booleans -1/0
  bool ToBool() const;          // non-zero; texts "true"/"false" in any case or numbers
  double ToDate() const;        // numbers as serials, texts "dd.mm.yyyy[ hh:nn[:ss]]" or ISO
  std::string ToString() const; // Null fails; see VarToStr for the lenient form
  int64_t CurrencyValue() const;  // ten-thousandths

  // Arrays: bounds and contents. Calling them on a scalar throws VariantError.
  int32_t LowBound() const;
  int32_t HighBound() const;  // LowBound() + size - 1
  const std::vector<uint8_t>& Bytes() const;
  std::vector<uint8_t>& Bytes();
  const std::vector<Variant>& Elements() const;
  std::vector<Variant>& Elements();

  const std::shared_ptr<const RawValue>& RawPayload() const { return raw_; }

 private:
  struct ArrayData;
  explicit Variant(VarType type) : type_(type) {}
  [[noreturn]] void FailCast(const char* target) const;

  VarType type_ = VarType::kEmpty;
  int64_t int_ = 0;   // integers, booleans, bytes, currency
  double real_ = 0;   // single, double, date
  std::string text_;
  std::shared_ptr<ArrayData> array_;  // never shared: copies clone it
  std::shared_ptr<const RawValue> raw_;
};

// Text of a variant as Delphi's VarToStr gives it: Null and Empty give "".
std::string VarToStr(const Variant& v);
// Name of a type code for messages ("Integer", "OleStr", "Array of Byte" ...).
std::string VarTypeName(uint16_t vtype);
// Variant comparison as the server uses it (ids from arrays against numbers): numbers compare
// by value, texts by content, a text and a number by the text's numeric value; Null and Empty
// equal only themselves; arrays never compare equal.
bool VarEquals(const Variant& a, const Variant& b);

}  // namespace talvex
