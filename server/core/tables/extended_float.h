#pragma once
// The 10-byte x87 extended-precision float of the packed table image: 64-bit significand with
// an explicit integer bit, 15-bit exponent biased by 16383, sign; little-endian. Encoded and
// decoded bit by bit, so the result does not depend on the host's long double.
#include <array>
#include <cstdint>

namespace talvex::core {

using Extended80 = std::array<uint8_t, 10>;

// Exact: every double (zeros, denormals, infinities, NaN payloads) has an extended form.
Extended80 EncodeExtended(double value);

// Rounds to the nearest double, ties to even; values beyond the double range become
// infinities or zeros of their sign; NaNs stay NaNs, keeping the top of their payload.
double DecodeExtended(const uint8_t* bytes);

}  // namespace talvex::core
