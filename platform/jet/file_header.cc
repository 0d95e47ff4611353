#include "platform/jet/file_header.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/jet/jet_error.h"

namespace talvex::jet {
namespace {

// Page 0 from 0x18 on is scrambled with RC4 under a fixed key, 128 bytes in Jet 4.
constexpr std::size_t kScrambledStart = 0x18;
constexpr std::size_t kScrambledLength = 128;
constexpr std::array<std::uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};

std::vector<std::uint8_t> Rc4(const std::uint8_t* data, std::size_t length) {
  std::array<std::uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + kHeaderKey[i % kHeaderKey.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::vector<std::uint8_t> out(length);
  for (std::size_t n = 0, i = 0, j = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[n] = data[n] ^ s[(s[i] + s[j]) & 0xFF];
  }
  return out;
}

}  // namespace

void CheckJet4Header(const PageImage& image) {
  static const char kSignature[] = "Standard Jet DB";
  if (image.Bytes().size() < 2 * kPageSize ||
      std::memcmp(image.Bytes().data() + 4, kSignature, sizeof kSignature - 1) != 0) {
    if (image.Bytes().size() >= 20 &&
        std::memcmp(image.Bytes().data() + 4, "Standard ACE DB", 15) == 0) {
      throw JetError("the file is an Access 2007 or later database (.accdb), not Jet 4");
    }
    throw JetError("the file is not an Access database");
  }
  if (image.Bytes().size() % kPageSize != 0) {
    throw JetError("the file is damaged: its size is not a whole number of pages");
  }
  switch (image.U8(0, 0x14)) {
    case 0x01: break;
    case 0x00: throw JetError("the file is an Access 97 (Jet 3) database, not Jet 4");
    default: throw JetError("the file is an Access 2007 or later database, not Jet 4");
  }
  const auto header = Rc4(image.At(0, kScrambledStart, kScrambledLength), kScrambledLength);
  auto at = [&](std::size_t offset) { return header.data() + offset - kScrambledStart; };
  if (LoadU32(at(0x3E)) != 0) throw JetError("the database is encrypted");
  // The 40 password bytes are masked with the whole days of the creation date, repeated.
  double created;
  std::memcpy(&created, at(0x72), sizeof created);
  std::uint8_t mask[4] = {0, 0, 0, 0};
  if (std::isfinite(created) && std::fabs(created) < 2e9) {
    StoreU32(mask, static_cast<std::uint32_t>(static_cast<std::int32_t>(created)));
  }
  for (std::size_t i = 0; i < 40; ++i) {
    if ((at(0x42)[i] ^ mask[i % 4]) != 0) throw JetError("the database has a password");
  }
}

}  // namespace talvex::jet
