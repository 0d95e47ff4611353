#pragma once
// Decimal text of doubles in the Delphi forms, culture-independent ('.' decimal point, ','
// thousands). Shared by Format and FloatToStr. Rounding is half away from zero on the decimal
// expansion of the value, as Delphi rounds. NaN and infinities give "NAN", "INF", "-INF".
#include <string>

namespace talvex::text {

// "-ddd.ddd" with `decimals` digits after the point (none and no point for 0); with
// `thousands`, the integer part is grouped by threes with ','.
std::string FloatFixed(double value, int decimals, bool thousands);

// "-d.dddE+ddd": `precision` significant digits (1..18), exponent signed, at least 3 digits.
std::string FloatExponent(double value, int precision);

// Shortest of fixed or scientific with at most `precision` significant digits (1..18), no
// trailing zeros; scientific ("1.5E-7", "1E20") when the value needs more than `precision`
// integer digits or is below 0.0001.
std::string FloatGeneral(double value, int precision);

}  // namespace talvex::text
