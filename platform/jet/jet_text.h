#pragma once
// Text as Jet 4 stores it: UCS-2 little-endian, or the compressed form that starts with FF FE
// and switches between one byte per character (high byte zero) and two at each 00 byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvex::jet {

// UTF-8 from either stored form.
std::string DecodeJetText(const std::uint8_t* data, std::size_t length);
// The plain UCS-2 form of UTF-8 text (characters outside the BMP as surrogate pairs).
std::string EncodeJetText(std::string_view utf8);

}  // namespace talvex::jet
