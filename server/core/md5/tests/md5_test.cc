/*
 * Checks Md5HexDigest against fixed digests: the RFC 1321 test suite in upper case, lengths around
 * 16 KiB, and input holding a zero byte and bytes above 0x7F.
 */
#include "server/core/md5/md5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace talvex::core {
namespace {

TEST(Md5HexDigest, MatchesRfc1321TestSuiteInUpperCase) {
  struct Case {
    const char* input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5HexDigest(c.input), c.digest) << c.input;
}

TEST(Md5HexDigest, InputsAroundTheSixteenKibChunkSize) {
  struct Case {
    size_t size;
    const char* digest;
  };
  // One byte below, at and above 16384, and one byte past twice it.
  const Case cases[] = {
      {16383, "6280EBDB2595915C7E70476A285E5C93"},
      {16384, "239C55B0C6DCAC81344234CA75B93E54"},
      {16385, "24F56994F6CB15127416E68EEBA1402C"},
      {32769, "381E107200B0ED7C6C8ECC2485B71310"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    // The cast keeps the low eight bits, so the pattern wraps: i = 40 gives 283, stored as 27.
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(Md5HexDigest(bytes.data(), bytes.size()), c.digest) << c.size;
  }
}

TEST(Md5HexDigest, HashesEveryByteIncludingZeroAndHighBytes) {
  // The explicit length keeps the embedded zero and the two bytes after it; built from the literal
  // alone, the string would stop at the zero.
  const std::string bytes("a\0\xC6\xE4", 4);
  EXPECT_EQ(Md5HexDigest(bytes), "FFEAAD084963E7B39D6879BBCEC58096");
}

}  // namespace
}  // namespace talvex::core
