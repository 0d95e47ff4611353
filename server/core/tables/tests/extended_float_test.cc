#include "server/core/tables/extended_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace talvex::core {
namespace {

Extended80 Ext(uint16_t top, uint64_t significand) {
  Extended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  out[8] = static_cast<uint8_t>(top);
  out[9] = static_cast<uint8_t>(top >> 8);
  return out;
}

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST(ExtendedFloat, EncodesKnownValues) {
  struct Case {
    double value;
    Extended80 bytes;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, Ext(0x0000, 0)},
      {-0.0, Ext(0x8000, 0)},
      {1.0, Ext(0x3FFF, 0x8000000000000000)},
      {-2.0, Ext(0xC000, 0x8000000000000000)},
      {0.1, Ext(0x3FFB, 0xCCCCCCCCCCCCD000)},
      {M_PI, Ext(0x4000, 0xC90FDAA22168C000)},
      {DBL_MAX, Ext(0x43FE, 0xFFFFFFFFFFFFF800)},
      {DBL_MIN, Ext(0x3C01, 0x8000000000000000)},
      {std::ldexp(1.0, -1074), Ext(0x3BCD, 0x8000000000000000)},   // smallest denormal
      {std::ldexp(3.0, -1074), Ext(0x3BCE, 0xC000000000000000)},   // a denormal, normalised
      {-std::ldexp(1.0, -1030), Ext(0xBBF9, 0x8000000000000000)},  // negative denormal
      {inf, Ext(0x7FFF, 0x8000000000000000)},
      {-inf, Ext(0xFFFF, 0x8000000000000000)},
      {std::numeric_limits<double>::quiet_NaN(), Ext(0x7FFF, 0xC000000000000000)},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeExtended(c.value), c.bytes) << c.value;
}

TEST(ExtendedFloat, DecodesValuesDoubleCannotHoldToTheNearestEven) {
  struct Case {
    const char* what;
    Extended80 bytes;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double one_ulp = std::ldexp(1.0, -52);
  const Case cases[] = {
      {"1 + 2^-63 rounds down", Ext(0x3FFF, 0x8000000000000001), 1.0},
      {"1 + 2^-53 is a tie, to even", Ext(0x3FFF, 0x8000000000000400), 1.0},
      {"1 + 3 * 2^-53 is a tie, to even", Ext(0x3FFF, 0x8000000000000C00), 1.0 + 2 * one_ulp},
      {"1 + 2^-53 + 2^-63 rounds up", Ext(0x3FFF, 0x8000000000000401), 1.0 + one_ulp},
      {"2 - 2^-63 carries to 2", Ext(0x3FFF, 0xFFFFFFFFFFFFFFFF), 2.0},
      {"pi", Ext(0x4000, 0xC90FDAA22168C235), M_PI},
      {"-0.1", Ext(0xBFFB, 0xCCCCCCCCCCCCCCCD), -0.1},
      {"2^1024 overflows", Ext(0x43FF, 0x8000000000000000), inf},
      {"just below 2^1024 rounds to overflow", Ext(0x43FE, 0xFFFFFFFFFFFFFC00), inf},
      {"just below that stays finite", Ext(0x43FE, 0xFFFFFFFFFFFFFBFF), DBL_MAX},
      {"largest extended", Ext(0xFFFE, 0xFFFFFFFFFFFFFFFF), -inf},
      {"just below 2^-1022 rounds to it", Ext(0x3C00, 0xFFFFFFFFFFFFFFFF), DBL_MIN},
      {"3 * 2^-1076 rounds to 2^-1074", Ext(0x3BCC, 0xC000000000000000), std::ldexp(1.0, -1074)},
      {"2^-1075 is a tie, to zero", Ext(0x3BCC, 0x8000000000000000), 0.0},
      {"a hair above 2^-1075 rounds up", Ext(0x3BCC, 0x8000000000000001), std::ldexp(1.0, -1074)},
      {"2^-1076 underflows", Ext(0x3BCB, 0xFFFFFFFFFFFFFFFF), 0.0},
      {"extended denormal", Ext(0x0000, 0x0000000000000001), 0.0},
      {"negative extended denormal", Ext(0x8000, 0x4000000000000000), -0.0},
      {"infinity", Ext(0x7FFF, 0x8000000000000000), inf},
      {"negative infinity", Ext(0xFFFF, 0x8000000000000000), -inf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(DecodeExtended(c.bytes.data())), Bits(c.expected)) << c.what;
  }
}

TEST(ExtendedFloat, NaNsStayNaNs) {
  EXPECT_TRUE(std::isnan(DecodeExtended(Ext(0x7FFF, 0xC000000000000000).data())));
  // Payload only below what a double keeps: still a NaN, not an infinity.
  EXPECT_TRUE(std::isnan(DecodeExtended(Ext(0xFFFF, 0x8000000000000001).data())));
}

TEST(ExtendedFloat, EveryDoubleSurvivesBitForBit) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFF;  // denormals
    if (i % 4 == 2) bits |= 0x7FF0000000000000;  // infinities and NaNs, payloads included
    double d = std::bit_cast<double>(bits);
    ASSERT_EQ(Bits(DecodeExtended(EncodeExtended(d).data())), bits) << std::hex << bits;
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// Where the compiler's long double is this very format, the hardware is the oracle.
TEST(ExtendedFloat, AgreesWithTheX87Hardware) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    uint16_t top = static_cast<uint16_t>(random());
    if (i % 2) top = static_cast<uint16_t>((top & 0x8000) | (0x3C00 + random() % 0x800));
    if ((top & 0x7FFF) == 0x7FFF) continue;
    uint64_t significand = random();
    // x87 reads an integer bit that disagrees with the exponent as invalid; we never write one.
    significand = (top & 0x7FFF) ? significand | (uint64_t{1} << 63) : significand >> 1;
    Extended80 bytes = Ext(top, significand);
    long double hardware = 0;
    std::memcpy(&hardware, bytes.data(), 10);
    ASSERT_EQ(Bits(DecodeExtended(bytes.data())), Bits(static_cast<double>(hardware)))
        << std::hex << top << " " << significand;

    double d = std::bit_cast<double>(random());
    if (std::isnan(d)) continue;  // the hardware quiets signalling NaNs
    long double wide = d;
    Extended80 expected{};
    std::memcpy(expected.data(), &wide, 10);
    ASSERT_EQ(EncodeExtended(d), expected) << d;
  }
}
#endif

}  // namespace
}  // namespace talvex::core
