#pragma once
// The one exception family of the text layer. As in the Delphi run-time library that the
// server's logic was written against, bad conversions (a format that does not fit its
// arguments, an impossible date, text that is not a number) are all conversion errors, so a
// caller can catch ConvertError alone; the subclasses say which kind it was.
#include <stdexcept>

namespace talvex::text {

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Format directive that is unknown, malformed, lacks an argument or does not fit its kind.
class FormatError : public ConvertError {
 public:
  using ConvertError::ConvertError;
};

// A date or time that does not exist (month 13, 31 April, year 0, hour 24) or a serial
// outside years 1..9999.
class DateError : public ConvertError {
 public:
  using ConvertError::ConvertError;
};

}  // namespace talvex::text
