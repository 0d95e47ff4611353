#pragma once
// Expected report stream bytes, built by hand in the tests: little-endian numbers and raw
// bytes appended in order.
#include <cstdint>
#include <string>
#include <string_view>

namespace talvex::reports::testing {

class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  Bytes& u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
  }
  Bytes& raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace talvex::reports::testing
