#pragma once
// UTF-8 <-> UTF-16 / UTF-32 conversion and character counts of UTF-8 text.
//
// Invalid input never fails: each maximal invalid part of a UTF-8 sequence (as Unicode
// defines it) and each lone UTF-16 surrogate becomes U+FFFD. Text inside the server is UTF-8;
// UTF-16 is what registry export files hold; std::wstring is what the broker's wide strings
// are: UTF-16 code units, one per (32-bit) wchar_t, as omniORB holds them with its native wide
// code set UTF-16.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvex::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point starting at text[pos] and advances pos past it (at least one byte).
// REQUIRES: pos < text.size().
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of cp; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Number of characters (code points, each replaced invalid part counting as one).
std::size_t Utf8Length(std::string_view text);

// The first `count` characters of text (all of it when it is shorter), cut at a character
// boundary; the bytes are kept as they are.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 code units in wchar_t: a character outside the BMP becomes a surrogate pair.
std::wstring Utf8ToWide(std::string_view text);
// Reads surrogate pairs and, as well, whole code points above U+FFFF (a broker holding wide
// characters as UCS-4 delivers those), so either form converts.
std::string WideToUtf8(std::wstring_view text);

}  // namespace talvex::text
