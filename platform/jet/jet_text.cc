#include "platform/jet/jet_text.h"

#include "platform/text/utf.h"

namespace talvex::jet {

std::string DecodeJetText(const std::uint8_t* data, std::size_t length) {
  std::u16string units;
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    bool compressed = true;
    for (std::size_t i = 2; i < length;) {
      if (data[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(data[i++]);
      } else if (i + 1 < length) {
        units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        i += 2;
      } else {
        break;
      }
    }
  } else {
    for (std::size_t i = 0; i + 1 < length; i += 2) {
      units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
  }
  return text::Utf16ToUtf8(units);
}

std::string EncodeJetText(std::string_view utf8) {
  const std::u16string units = text::Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t unit : units) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

}  // namespace talvex::jet
