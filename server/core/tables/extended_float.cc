#include "server/core/tables/extended_float.h"

#include <bit>
#include <cstring>

namespace talvex::core {
namespace {

constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kDoubleFraction = (uint64_t{1} << 52) - 1;

// value >> shift, rounded to nearest with ties to even.
uint64_t ShiftRightRounded(uint64_t value, int shift) {
  if (shift <= 0) return value;
  if (shift > 64) return 0;  // below half of the last unit kept
  uint64_t kept = shift == 64 ? 0 : value >> shift;
  uint64_t rest = shift == 64 ? value : value & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1))) ++kept;
  return kept;
}

}  // namespace

Extended80 EncodeExtended(double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & kDoubleFraction;

  uint16_t top = sign;
  uint64_t significand = 0;
  if (exponent == 0x7FF) {  // infinity or NaN: the payload moves up with the fraction
    top |= 0x7FFF;
    significand = kIntegerBit | (fraction << 11);
  } else if (exponent != 0) {
    top |= static_cast<uint16_t>(exponent - kDoubleBias + kExtendedBias);
    significand = kIntegerBit | (fraction << 11);
  } else if (fraction != 0) {  // a double denormal is a normal extended
    int shift = std::countl_zero(fraction);
    significand = fraction << shift;
    // fraction * 2^-1074 == significand * 2^(e - 16383 - 63)
    top |= static_cast<uint16_t>(kExtendedBias + 63 - 1074 - shift);
  }

  Extended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  out[8] = static_cast<uint8_t>(top);
  out[9] = static_cast<uint8_t>(top >> 8);
  return out;
}

double DecodeExtended(const uint8_t* bytes) {
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | bytes[i];
  uint16_t top = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  uint64_t sign = uint64_t(top >> 15) << 63;
  int exponent = top & 0x7FFF;

  if (exponent == 0x7FFF) {
    constexpr uint64_t kAllOnes = uint64_t{0x7FF} << 52;
    uint64_t fraction = significand & ~kIntegerBit;
    if (fraction == 0) return std::bit_cast<double>(sign | kAllOnes);  // infinity
    // A NaN whose payload lives only in the low bits must still be a NaN: make it quiet.
    uint64_t payload = fraction >> 11;
    if (payload == 0) payload = uint64_t{1} << 51;
    return std::bit_cast<double>(sign | kAllOnes | payload);
  }
  if (significand == 0) return std::bit_cast<double>(sign);

  // value = significand * 2^power; exponent 0 (extended denormals) scales like exponent 1.
  int power = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
  int leading = std::countl_zero(significand);
  significand <<= leading;
  power -= leading;
  int double_exponent = power + 63 + kDoubleBias;  // biased exponent of the leading bit

  uint64_t result;
  if (double_exponent >= 1) {
    uint64_t mantissa = ShiftRightRounded(significand, 11);
    if (mantissa >> 53) {  // rounding carried into a new leading bit
      mantissa >>= 1;
      ++double_exponent;
    }
    if (double_exponent >= 0x7FF) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    result = (uint64_t(double_exponent) << 52) | (mantissa & kDoubleFraction);
  } else {
    // Denormal result: units of 2^-1074; a carry to 2^52 lands exactly on the smallest normal.
    result = ShiftRightRounded(significand, -1074 - power);
  }
  return std::bit_cast<double>(sign | result);
}

}  // namespace talvex::core
