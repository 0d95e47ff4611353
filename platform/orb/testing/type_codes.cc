/*
 * Builds CDR type codes byte by byte for tests. ULongOf writes a 32-bit value in either byte
 * order, NameOf writes a counted string with its NUL, and Encapsulated puts a kind and a length
 * before the byte-order octet, three padding octets and the content. The sequence, array and alias
 * builders pad each piece they embed to a multiple of 4, so that the ulong after it stays aligned
 * inside the encapsulation's content.
 */
#include "platform/orb/testing/type_codes.h"

namespace talvex::orb::testing {
namespace {

constexpr uint32_t kLong = 3;
constexpr uint32_t kSequence = 19;
constexpr uint32_t kArray = 20;
constexpr uint32_t kAlias = 21;
constexpr uint32_t kValue = 29;

std::string Pad4(std::string bytes) {
  // Rounds the size up to a multiple of 4: 13 octets become 16, while 12 stay 12.
  bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
  return bytes;
}

}  // namespace

std::string ULongOf(uint32_t value, ByteOrder order) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    // Little-endian puts the least significant octet first: 3 becomes 03 00 00 00, and big-endian
    // makes it 00 00 00 03.
    const int shift = order == ByteOrder::kLittle ? 8 * i : 8 * (3 - i);
    bytes[i] = static_cast<char>(value >> shift);
  }
  return bytes;
}

std::string NameOf(std::string_view text, ByteOrder order) {
  // The announced length counts the NUL: "V" gives length 2 followed by 'V' and '\0'.
  std::string bytes = ULongOf(static_cast<uint32_t>(text.size() + 1), order);
  bytes.append(text);
  bytes.push_back('\0');
  return bytes;
}

std::string KindOnly(uint32_t kind, ByteOrder order) { return ULongOf(kind, order); }

std::string TextType(uint32_t kind, uint32_t bound, ByteOrder order) {
  return ULongOf(kind, order) + ULongOf(bound, order);
}

std::string Encapsulated(uint32_t kind, std::string_view content, ByteOrder outer,
                         ByteOrder inner, int64_t length) {
  // A negative length means the true one, which covers the byte-order octet, its three padding
  // octets and the content.
  const auto size = static_cast<uint32_t>(length >= 0 ? length : 4 + content.size());
  std::string bytes = ULongOf(kind, outer) + ULongOf(size, outer);
  // The octet is the ByteOrder value: 0 for big-endian, 1 for little-endian.
  bytes.push_back(static_cast<char>(inner));
  bytes.append(3, '\0');
  bytes.append(content);
  return bytes;
}

std::string SequenceType(const std::string& element, uint32_t bound, ByteOrder order) {
  // Only the content follows `order`; the kind and length before it stay little-endian.
  return Encapsulated(kSequence, Pad4(element) + ULongOf(bound, order), ByteOrder::kLittle,
                      order);
}

std::string ArrayType(const std::string& element, uint32_t length, ByteOrder order) {
  return Encapsulated(kArray, Pad4(element) + ULongOf(length, order), ByteOrder::kLittle, order);
}

std::string AliasType(std::string_view id, std::string_view name, const std::string& content,
                      ByteOrder order) {
  return Encapsulated(kAlias, Pad4(NameOf(id, order)) + Pad4(NameOf(name, order)) + content,
                      ByteOrder::kLittle, order);
}

std::string MalformedValueType() {
  const std::string padding(2, '\0');
  const std::string modifier(4, '\0');  // a short, padded
  // The id takes 4 + 10 = 14 octets and the name 4 + 2 = 6, so each is padded by 2 to keep
  // alignment. Next come the modifier, the concrete base's kind 77 and a member count of 0.
  return Encapsulated(kValue, NameOf("IDL:V:1.0") + padding + NameOf("V") + padding + modifier +
                                  ULongOf(77) + ULongOf(0));
}

std::string NestedSequences(int depth) {
  // Level k is 16k + 4 octets long: kind, length, byte order and padding, level k - 1, bound.
  std::string bytes;
  // Level k is 16k + 4 octets, so the outermost level, k = depth, needs exactly 16·depth + 4.
  bytes.reserve(static_cast<std::size_t>(depth) * 16 + 4);
  for (int k = depth; k >= 1; --k) {
    // The announced length is the level minus its kind and length fields: (16k + 4) - 8 = 16k - 4.
    // For depth 2 the outer level announces 28 octets, made of 4 for the byte order, 20 for level
    // 1 and 4 for its bound.
    bytes += ULongOf(kSequence) + ULongOf(static_cast<uint32_t>(16 * k - 4));
    bytes += std::string("\x01\0\0\0", 4);
  }
  // Every header is written from the outside in, then the innermost tk_long. Each level's bound
  // follows its element, so the bounds (all 0) close the levels from the inside out.
  bytes += ULongOf(kLong);
  for (int k = 1; k <= depth; ++k) bytes += ULongOf(0);
  return bytes;
}

}  // namespace talvex::orb::testing
