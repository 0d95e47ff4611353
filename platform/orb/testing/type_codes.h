#pragma once
// Test support: type codes written by hand, for what no well-behaved broker sends (kinds the
// server refuses, malformed encapsulations, deep nesting). Each is laid out as if it started at
// offset 0 (alignment inside counts from there): place it at a multiple of 4, as a type code's
// kind is. Outside encapsulations values are little-endian, as raw_giop.h writes requests.
#include <cstdint>
#include <string>
#include <string_view>

namespace talvex::orb::testing {

enum class ByteOrder : uint8_t { kBig = 0, kLittle = 1 };

// A type code with no parameters (tk_long, tk_any, ...), or the kind of a complex one alone.
std::string KindOnly(uint32_t kind, ByteOrder order = ByteOrder::kLittle);
// tk_string or tk_wstring with its bound.
std::string TextType(uint32_t kind, uint32_t bound, ByteOrder order = ByteOrder::kLittle);
// A complex kind with an encapsulation whose content (after the byte-order octet) is
// `content`, itself laid out from offset 0 of that content (a multiple of 4 after the octet's
// padding). `length` overrides the encapsulation's announced length.
std::string Encapsulated(uint32_t kind, std::string_view content,
                         ByteOrder outer = ByteOrder::kLittle,
                         ByteOrder inner = ByteOrder::kLittle, int64_t length = -1);

// Pieces of encapsulation content, in `order` (that of the encapsulation; the kind and length
// before it are little-endian).
std::string ULongOf(uint32_t value, ByteOrder order = ByteOrder::kLittle);
std::string NameOf(std::string_view text, ByteOrder order = ByteOrder::kLittle);  // with its NUL

std::string SequenceType(const std::string& element, uint32_t bound = 0,
                         ByteOrder order = ByteOrder::kLittle);
std::string ArrayType(const std::string& element, uint32_t length,
                      ByteOrder order = ByteOrder::kLittle);
std::string AliasType(std::string_view id, std::string_view name, const std::string& content,
                      ByteOrder order = ByteOrder::kLittle);

// A value type code whose concrete base has a kind that does not exist (omniORB 4.2's own
// reader crashes on it).
std::string MalformedValueType();

// `depth` sequences, one inside the other, around tk_long, written in time linear in depth.
std::string NestedSequences(int depth);

}  // namespace talvex::orb::testing
