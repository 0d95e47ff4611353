#pragma once
// Code page 1251 (Windows Cyrillic) <-> UTF-8, for the places where a format or an algorithm
// is defined on single bytes.
//
// Byte 0x98 has no character in code page 1251; it maps to U+0098 (a C1 control that no other
// byte uses), so every one of the 256 bytes survives byte -> UTF-8 -> byte unchanged.
// A character without a code page 1251 form, and each invalid part of UTF-8 input, becomes
// kCp1251Replacement.
#include <string>
#include <string_view>

namespace talvex::text {

inline constexpr char kCp1251Replacement = '?';

std::string Cp1251ToUtf8(std::string_view bytes);
std::string Utf8ToCp1251(std::string_view text);

}  // namespace talvex::text
