#pragma once
// Delphi-style Format: "%" [index ":"] ["-"] [width] ["." precision] type, culture-independent.
//
//   %d  integer; precision = minimum digits ("%.3d" of -5 is "-005")
//   %u  integer as unsigned; %x  as upper-case hex (precision = minimum digits). Negative
//       values are two's complement in the width of the argument (32 bits for int and
//       smaller signed types, 64 bits otherwise), as Delphi's Integer and Int64 are.
//   %f  fixed, precision = decimals (default 2); %n  the same with ',' thousands
//   %e  "-d.dddE+ddd", precision = significant digits (default 15), exponent of 3+ digits
//   %g  shortest of fixed/scientific, precision = significant digits (default 15)
//   %s  string; precision = maximum characters
//   %%  a percent sign
// Type letters are case-insensitive. An index ("%1:s") picks the argument; the following
// directives go on from the one after it. Width pads with blanks on the left, or on the right
// with "-". Width and precision count characters of UTF-8 text. Rounding is half away from
// zero. Extra arguments are ignored.
//
// Throws FormatError ("Format '<fmt>' invalid or incompatible with argument") for an unknown
// or malformed directive, a directive whose argument is of another kind (%d of a double, %f of
// an integer, %s of a number) or a width/precision above 1000000; and FormatError ("No
// argument for format '<fmt>'") when the arguments run out.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/errors.h"

namespace talvex::text {

class FormatArg {
 public:
  enum class Kind { kInteger, kFloat, kString };

  template <typename T>
    requires std::integral<T> && (!std::same_as<T, bool>) && (!std::same_as<T, char>)
  FormatArg(T value)  // NOLINT(google-explicit-constructor): arguments are written bare
      : kind_(Kind::kInteger),
        integer_(static_cast<std::int64_t>(value)),
        wide_(sizeof(T) > 4 || (std::unsigned_integral<T> && sizeof(T) == 4)) {}
  template <std::floating_point T>
  FormatArg(T value) : kind_(Kind::kFloat), float_(static_cast<double>(value)) {}  // NOLINT
  FormatArg(char value) : kind_(Kind::kString), string_(1, value) {}               // NOLINT
  FormatArg(const char* value) : kind_(Kind::kString), string_(value ? value : "") {}  // NOLINT
  FormatArg(std::string value) : kind_(Kind::kString), string_(std::move(value)) {}   // NOLINT
  FormatArg(std::string_view value) : kind_(Kind::kString), string_(value) {}         // NOLINT
  FormatArg(bool) = delete;  // Delphi's %d refuses Booleans too; say what to print

  Kind kind() const { return kind_; }
  std::int64_t integer() const { return integer_; }
  // True when the integer came from a 64-bit type (or an unsigned 32-bit one).
  bool wide() const { return wide_; }
  double floating() const { return float_; }
  const std::string& string() const { return string_; }

 private:
  Kind kind_;
  std::int64_t integer_ = 0;
  bool wide_ = false;
  double float_ = 0;
  std::string string_;
};

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args);

}  // namespace talvex::text
