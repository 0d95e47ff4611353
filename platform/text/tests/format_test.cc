/*
 * Table-driven checks of Format: each row pairs a format string and its arguments with the exact
 * text expected, or, in the second test, with the exact message of the error thrown. The rows pin
 * down widths, precisions, left alignment, argument indexes, rounding of the fixed and number
 * forms, exponent digits and string widths counted in characters. The last check shows that a
 * formatting failure can also be caught as ConvertError.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace talvex::text {
namespace {

// One table row: expected is the formatted text in the Directives test and the exception message
// in the error test.
struct Case {
  const char* fmt;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST(Format, Directives) {
  // The most negative int64_t has no positive counterpart, so its row shows that the full
  // magnitude still prints.
  constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
  // NaN and the infinities print as NAN, INF and -INF under %f, %e, %g and %n alike.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // %u and %x take a negative int as its 32-bit pattern and a negative int64_t as its 64-bit one,
  // so -1 gives 4294967295 or 18446744073709551615.
  const Case cases[] = {
      {"Сервер %s. Подключений : %d", {"TServer", 3}, "Сервер TServer. Подключений : 3"},
      {"100%%", {}, "100%"},
      {"%d", {1, 2}, "1"},  // extra arguments are ignored
      {"%S %D %X", {"a", 1, 10}, "a 1 A"},
      // integers
      {"%d", {-42}, "-42"},
      {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
      {"%.3d %.0d", {-5, 0}, "-005 0"},
      {"%d", {kInt64Min}, "-9223372036854775808"},
      {"%u %u", {-1, std::int64_t{-1}}, "4294967295 18446744073709551615"},
      {"%x %.4x %x", {255, 255, -1}, "FF 00FF FFFFFFFF"},
      {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%u", {4000000000u}, "4000000000"},
      // fixed and number: half away from zero on the decimal value
      {"%f %.0f %.2f", {3.14159, 2.5, 0.125}, "3.14 3 0.13"},
      {"%.2f|%.1f|%8.3f|%-7.1f|", {-0.001, -2.25, 3.14159, 1.0}, "0.00|-2.3|   3.142|1.0    |"},
      {"%.2f", {1.005}, "1.00"},  // 1.005 is 1.00499999999999989... in binary
      {"%f", {1e20}, "100000000000000000000.00"},
      {"%n|%.0n|%n|%n", {1234567.891, 999.5, -1234.5, 12.0}, "1,234,567.89|1,000|-1,234.50|12.00"},
      // exponent: 15 digits by default, at least three exponent digits
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%.3e|%.2e|%.1e", {-0.000123456, 9.999, 1e300}, "-1.23E-004|1.0E+001|1E+300"},
      // general
      {"%g|%g|%g|%g", {0.1 + 0.2, 1e20, 0.0001, 0.00001}, "0.3|1E20|0.0001|1E-5"},
      {"%g|%g|%g", {123456789012345.0, 1e15, -2.5}, "123456789012345|1E15|-2.5"},
      {"%.3g|%g|%8g|", {1234.0, 0.0, 1.5}, "1.23E3|0|     1.5|"},
      {"%f %e %g %n", {nan, inf, -inf, nan}, "NAN INF -INF NAN"},
      // strings: width and precision in characters
      {"%.3s|%6s|%-4s|%s|", {"Ёжики", "Ёж", "ж", ""}, "Ёжи|    Ёж|ж   ||"},
      {"%s%s", {'c', std::string_view("v")}, "cv"},
      // an index picks the argument and the next directive follows it
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%0:-3d|", {7}, "7  |"},
  };
  // Streaming c.fmt names the failing row, since every row shares this one expectation.
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
  EXPECT_EQ(Format("%s=%d", {std::string("x"), 5}), "x=5");  // the initializer-list form
}

// Every row must throw FormatError. A malformed or mismatched directive quotes the whole format
// string, and a missing argument, whether by count or by index, has a message of its own.
TEST(Format, MismatchesAndBadDirectivesThrowTheDelphiMessage) {
  // A star width, a trailing lone percent sign, a width with no conversion letter and a width of
  // two million all count as malformed, even when arguments are present.
  const Case cases[] = {
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%x", {"1"}, "Format '%x' invalid or incompatible with argument"},
      {"%q", {1}, "Format '%q' invalid or incompatible with argument"},
      {"%m", {1.0}, "Format '%m' invalid or incompatible with argument"},
      {"%*d", {1, 2}, "Format '%*d' invalid or incompatible with argument"},
      {"50%", {}, "Format '50%' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%2000000d", {1}, "Format '%2000000d' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%2:d", {1, 2}, "No argument for format '%2:d'"},
      {"%s", {}, "No argument for format '%s'"},
  };
  for (const Case& c : cases) {
    try {
      Format(c.fmt, c.args);
      // Reached only when Format returns, so a row that stops throwing fails instead of passing
      // unnoticed.
      ADD_FAILURE() << c.fmt << " did not throw";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
  EXPECT_THROW(Format("%d", {"x"}), ConvertError);  // one family for the whole layer
}

}  // namespace
}  // namespace talvex::text
