/*
 * Turns a double into text in two stages. ToDecimal takes a 41-digit expansion from snprintf and
 * rounds it once. The fixed, exponent and general layouts then place the kept digits. The Decimal
 * it returns is the only state passed between the stages. The layouts read it through DigitAt,
 * which supplies zeros outside the stored digits, so leading and trailing zeros are never stored.
 * Each public function handles NaN and infinities first, since snprintf gives no digits for them.
 */
#include "platform/text/float_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talvex::text {
namespace {

constexpr int kMaxPrecision = 18;
constexpr int kSourceDigits = 41;  // enough that one decimal rounding of them is exact

// value = 0.digits x 10^exponent; digits has no trailing zeros and is empty for zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Rounds half away from zero to at most `precision` significant digits and at most
// `decimals` digits after the point.
Decimal ToDecimal(double value, int precision, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", kSourceDigits - 1, std::fabs(value));
  Decimal d;
  d.negative = std::signbit(value);
  std::string digits(1, buf[0]);
  digits.append(buf + 2, kSourceDigits - 1);
  // In "%.40e" form the point is at index 1, the forty digits at 2..41 and 'e' at 42, so the
  // signed exponent starts at 43. One is added for the 0.digits form: 1234.5 gives "1.2345…e+03"
  // and exponent 4.
  d.exponent = std::atoi(buf + kSourceDigits + 2) + 1;  // after "d." and the digits comes "e"

  // 0.006 with 2 decimals has exponent -2, so it keeps 0 digits. Its first dropped digit, 6, still
  // rounds up to "1" with exponent -1, giving 0.01. A negative keep, as for 0.0004, leaves zero.
  const int keep = std::min({precision, d.exponent + decimals, kSourceDigits});
  if (keep < 0) {
    digits.clear();
  } else {
    const bool up = keep < kSourceDigits && digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {  // all nines (or nothing kept): the carry makes a new leading digit
        digits = "1";
        ++d.exponent;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // A value that rounds to zero comes back as Decimal{}, without its sign, so -0.001 with 2
  // decimals prints as 0.00.
  if (digits.empty()) return Decimal{};
  d.digits = std::move(digits);
  return d;
}

bool NonFinite(double value, std::string& text) {
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    return false;
  }
  return true;
}

char DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

int ClampPrecision(int precision) { return std::clamp(precision, 1, kMaxPrecision); }

}  // namespace

std::string FloatFixed(double value, int decimals, bool thousands) {
  std::string text;
  if (NonFinite(value, text)) return text;
  const Decimal d = ToDecimal(value, kMaxPrecision, decimals);
  std::string whole;
  for (int i = 0; i < d.exponent; ++i) whole += DigitAt(d, i);
  if (whole.empty()) whole = "0";
  if (d.negative) text = "-";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit that leaves a multiple of three digits after it, so 1234567
    // becomes 1,234,567.
    if (thousands && i > 0 && (whole.size() - i) % 3 == 0) text += ',';
    text += whole[i];
  }
  if (decimals > 0) {
    text += '.';
    for (int i = 0; i < decimals; ++i) text += DigitAt(d, d.exponent + i);
  }
  return text;
}

std::string FloatExponent(double value, int precision) {
  std::string text;
  if (NonFinite(value, text)) return text;
  precision = ClampPrecision(precision);
  const Decimal d = ToDecimal(value, precision, 1 << 20);
  if (d.negative) text = "-";
  text += DigitAt(d, 0);
  if (precision > 1) {
    text += '.';
    for (int i = 1; i < precision; ++i) text += DigitAt(d, i);
  }
  // Zero has no digits, and Decimal{}'s exponent 0 would give E-001, so it is forced to 0.
  const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + buf;
}

std::string FloatGeneral(double value, int precision) {
  std::string text;
  if (NonFinite(value, text)) return text;
  precision = ClampPrecision(precision);
  const Decimal d = ToDecimal(value, precision, 1 << 20);
  if (d.digits.empty()) return "0";
  if (d.negative) text = "-";
  const int count = static_cast<int>(d.digits.size());
  // 0.0001 has exponent -3 and stays fixed as 0.0001. 0.00001 has -4 and prints as 1E-5. 1E15 at
  // precision 15 has exponent 16 and prints as 1E15.
  if (d.exponent > precision || d.exponent < -3) {
    text += d.digits[0];
    if (count > 1) text += "." + d.digits.substr(1);
    text += 'E' + std::to_string(d.exponent - 1);
  } else if (d.exponent <= 0) {
    text += "0." + std::string(-d.exponent, '0') + d.digits;
  } else {
    for (int i = 0; i < d.exponent; ++i) text += DigitAt(d, i);
    if (count > d.exponent) text += "." + d.digits.substr(d.exponent);
  }
  return text;
}

}  // namespace talvex::text
