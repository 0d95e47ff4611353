#pragma once
// Value: one bind or field value of the access layer. Holds NULL, an integer, a float, a text
// (also CLOB contents), a date, a boolean or a byte string (BLOB contents).
//
// A byte string is never copied with its value: copies share it (it may be a file's content of
// a hundred megabytes, and passes through variables, conversions and parameters on its way).
//
// Reading a NULL gives the neutral value of the asked type (0, empty text, date 0, false, no
// bytes), as the Oracle access library does. Conversions between kinds follow the variant rules
// the callers expect (numbers from numeric text, dates from their serial number); a conversion
// that makes no sense throws DbError.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace talvex::db {

// A date and time as a TDateTime serial: days since 1899-12-30, the time of day as the fraction.
struct DateTime {
  double serial = 0;
  friend bool operator==(DateTime, DateTime) = default;
};

using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  enum class Kind { kNull, kInteger, kFloat, kString, kDate, kBoolean, kBytes };

  Value() = default;
  Value(int v) : v_(std::int64_t{v}) {}
  Value(long v) : v_(std::int64_t{v}) {}
  Value(long long v) : v_(std::int64_t{v}) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTime v) : v_(v) {}
  Value(Bytes v) : v_(std::make_shared<const Bytes>(std::move(v))) {}
  // A byte string that stays where it is: `bytes` must outlive this value and its copies (a
  // request's argument, bound for the length of the call that carries it).
  static Value BorrowedBytes(const Bytes& bytes);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  std::int64_t AsInteger() const;  // floats are rounded
  double AsFloat() const;
  std::string AsString() const;    // dates as "YYYY-MM-DD HH:MM:SS", booleans as "1"/"0"
  DateTime AsDate() const;         // numbers are taken as serials; text as "YYYY-MM-DD[ HH:MM:SS]"
  bool AsBoolean() const;
  Bytes AsBytes() const;           // text gives its bytes
  // The byte string itself, not a copy; DbError for any other kind.
  const Bytes& ByteString() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, DateTime, bool,
               std::shared_ptr<const Bytes>>
      v_;
};

}  // namespace talvex::db
