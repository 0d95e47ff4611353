#pragma once
// The few string helpers of Delphi's SysUtils that the server's logic uses, on UTF-8 text.
// Number text is culture-independent: '.' decimal point, no grouping.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/errors.h"

namespace talvex::text {

// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string_view Trim(std::string_view text);

// Case mapping of ASCII letters and the Cyrillic letters of code page 1251 (А-Я/а-я, Ё/ё and
// the other Slavic letters U+0400-U+045F, Ґ/ґ). Other characters and invalid bytes are kept.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal under that case mapping.
bool SameText(std::string_view a, std::string_view b);

std::string IntToStr(std::int64_t value);

// Decimal ("-12", "+7") or hexadecimal ("$1F", "0x1F") text, leading blanks allowed, nothing
// after the digits. Throws ConvertError "'<text>' is not a valid integer value" for anything
// else or a value out of range (32 bits for StrToInt, 64 for StrToInt64).
int StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
// The value of text, or fallback where StrToInt would throw.
int StrToIntDef(std::string_view text, int fallback);

// 15 significant digits, no trailing zeros, scientific below 0.0001 or from 1E15 up:
// "0.1", "-2.5", "1E20", "1.5E-7", "0".
std::string FloatToStr(double value);

}  // namespace talvex::text
