/*
 * Converts between UTF-8 and UTF-16 code units, and counts or cuts UTF-8 by character. Every UTF-8
 * reader goes through NextCodePoint, which decodes one character or one maximal invalid part per
 * call and always advances pos. AppendUtf16 splits code points above U+FFFF into surrogate pairs
 * for u16string and wstring alike. The reverse direction shares Utf16UnitsToUtf8, which joins
 * pairs and leaves each other unit to AppendUtf8, where surrogates and out-of-range values become
 * U+FFFD.
 */
#include "platform/text/utf.h"

namespace talvex::text {

// A 4-byte wchar_t is what lets WideToUtf8 take a code point above U+FFFF whole, as well as a
// surrogate pair.
static_assert(sizeof(wchar_t) == 4, "wide strings hold one UTF-16 code unit per wchar_t");

namespace {

bool IsContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Appends cp as UTF-16 code units to a u16string or a wstring.
template <class String>
void AppendUtf16(String& out, char32_t cp) {
  using Unit = typename String::value_type;
  if (cp < 0x10000) {
    out += static_cast<Unit>(cp);
  } else {
    // U+1F600 leaves 0xF600 after subtracting 0x10000, so the units are 0xD800 + 0x3D = D83D and
    // 0xDC00 + 0x200 = DE00.
    out += static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<Unit>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// UTF-8 of UTF-16 code units held in a u16string or wstring; a lone surrogate becomes U+FFFD.
template <class View>
std::string Utf16UnitsToUtf8(View text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    // Units are joined only when a low surrogate follows; otherwise the next unit is left for its
    // own turn of the loop.
    if (IsHighSurrogate(cp) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

}  // namespace

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The second byte's range depends on the lead: this is what rules out overlong forms,
  // surrogates and values above U+10FFFF.
  int trail;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp;
  // C0, C1, F5 to FF and stray continuation bytes never start a sequence; they fall to the else
  // branch and cost one byte each.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
    // E0 needs A0 or more to exclude overlong three-byte forms, and ED stops at 9F to exclude
    // surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    cp = lead & 0x07;
    // F0 needs 90 or more to exclude overlong four-byte forms, and F4 stops at 8F so nothing
    // passes U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return kReplacementChar;
  }
  std::size_t i = pos + 1;
  // For E2 82 41, 82 passes but 41 fails, so pos stops on 41 and the next call decodes it as A.
  for (int k = 0; k < trail; ++k, ++i) {
    const bool ok = i < text.size() && (k == 0 ? IsContinuation(byte(i), low, high)
                                               : IsContinuation(byte(i)));
    if (!ok) {
      pos = i;  // the maximal invalid part ends before the offending byte
      return kReplacementChar;
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives E0|0x2 = E2, 0x80|0x02 = 82 and 0x80|0x2C = AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  // Each call advances by at least one byte, so the loop ends, and a replaced invalid part counts
  // once.
  for (std::size_t pos = 0; pos < text.size(); ++count) NextCodePoint(text, pos);
  return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) NextCodePoint(text, pos);
  // The result views the caller's text, so it stays valid only as long as that text does.
  return text.substr(0, pos);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // A step never appends more units than the bytes it consumes, so this reservation is never
  // outgrown.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) AppendUtf16(out, NextCodePoint(text, pos));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) { return Utf16UnitsToUtf8(text); }

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) AppendUtf16(out, NextCodePoint(text, pos));
  return out;
}

std::string WideToUtf8(std::wstring_view text) { return Utf16UnitsToUtf8(text); }

}  // namespace talvex::text
