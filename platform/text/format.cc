/*
 * Expands a Delphi-style format string in one pass. FormatArgs copies literal text and parses each
 * directive into a Directive. It hands that and its argument to Convert, which checks the
 * argument's kind and returns unpadded text. Width padding is added afterwards and counted in
 * UTF-8 characters. An argument cursor advances with each directive, and an explicit index can
 * move it. Every error is thrown as FormatError quoting the whole format.
 */
#include "platform/text/format.h"

#include <cctype>

#include "platform/text/float_text.h"
#include "platform/text/utf.h"

namespace talvex::text {
namespace {

// A width, precision or index throws as soon as its digits pass this bound, which also keeps value
// * 10 within int.
constexpr int kMaxNumber = 1000000;  // keeps a hostile width from allocating gigabytes
// An unwritten width stays -1, which is never above a text length, so it adds no padding.
constexpr int kNone = -1;

[[noreturn]] void Invalid(std::string_view fmt) {
  throw FormatError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// Reads decimal digits at fmt[pos]; kNone when there are none.
int ReadNumber(std::string_view fmt, std::size_t& pos) {
  if (pos >= fmt.size() || !std::isdigit(static_cast<unsigned char>(fmt[pos]))) return kNone;
  int value = 0;
  while (pos < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[pos]))) {
    value = value * 10 + (fmt[pos++] - '0');
    if (value > kMaxNumber) Invalid(fmt);
  }
  return value;
}

std::string PadDigits(std::string digits, int precision) {
  if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
  return digits;
}

std::uint64_t AsUnsigned(const FormatArg& arg) {
  const auto bits = static_cast<std::uint64_t>(arg.integer());
  // Narrow arguments keep only their low 32 bits, so int -1 prints as FFFFFFFF with %x and as
  // 4294967295 with %u.
  return arg.wide() ? bits : bits & 0xFFFFFFFFu;
}

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The do-while emits a digit even for zero, giving "0".
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

struct Directive {
  bool left = false;
  int width = kNone;
  int precision = kNone;
  char type = 0;
};

std::string Convert(std::string_view fmt, const Directive& d, const FormatArg& arg) {
  const auto require = [&](FormatArg::Kind kind) {
    if (arg.kind() != kind) Invalid(fmt);
  };
  const auto precisionOr = [&](int fallback) { return d.precision == kNone ? fallback : d.precision; };
  switch (d.type) {
    case 'd': {
      require(FormatArg::Kind::kInteger);
      const std::int64_t v = arg.integer();
      // Magnitude in unsigned arithmetic so that the lowest int64 has one too.
      const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
      // The minimum digits pad the magnitude before the sign is added, so "%.3d" of -5 gives
      // "-005".
      return (v < 0 ? "-" : "") + PadDigits(std::to_string(magnitude), precisionOr(0));
    }
    case 'u':
      require(FormatArg::Kind::kInteger);
      return PadDigits(std::to_string(AsUnsigned(arg)), precisionOr(0));
    case 'x':
      require(FormatArg::Kind::kInteger);
      return PadDigits(Hex(AsUnsigned(arg)), precisionOr(0));
    case 'f':
      require(FormatArg::Kind::kFloat);
      return FloatFixed(arg.floating(), precisionOr(2), false);
    case 'n':
      require(FormatArg::Kind::kFloat);
      return FloatFixed(arg.floating(), precisionOr(2), true);
    case 'e':
      require(FormatArg::Kind::kFloat);
      return FloatExponent(arg.floating(), precisionOr(15));
    case 'g':
      require(FormatArg::Kind::kFloat);
      return FloatGeneral(arg.floating(), precisionOr(15));
    case 's':
      require(FormatArg::Kind::kString);
      if (d.precision == kNone) return arg.string();
      return std::string(Utf8Prefix(arg.string(), d.precision));
    default:
      Invalid(fmt);
  }
}

std::string FormatArgs(std::string_view fmt, const FormatArg* args, std::size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < fmt.size()) {
    const std::size_t percent = fmt.find('%', pos);
    // When no '%' remains, find gives npos and substr takes the rest of the format.
    out.append(fmt.substr(pos, percent - pos));
    if (percent == std::string_view::npos) break;
    pos = percent + 1;
    if (pos < fmt.size() && fmt[pos] == '%') {
      out += '%';
      ++pos;
      continue;
    }
    Directive d;
    int number = ReadNumber(fmt, pos);
    // A number followed by ':' is an argument index and moves the cursor. Otherwise it is already
    // the width, so '-' is accepted only before a width, as in "%1:-5s" or "%-5s".
    if (number != kNone && pos < fmt.size() && fmt[pos] == ':') {
      next = number;
      ++pos;
      number = kNone;
    }
    if (number == kNone) {
      if (pos < fmt.size() && fmt[pos] == '-') {
        d.left = true;
        ++pos;
      }
      number = ReadNumber(fmt, pos);
    }
    d.width = number;
    if (pos < fmt.size() && fmt[pos] == '.') {
      ++pos;
      d.precision = ReadNumber(fmt, pos);
      // A bare '.' means precision 0, so "%.s" prints an empty string.
      if (d.precision == kNone) d.precision = 0;
    }
    if (pos >= fmt.size()) Invalid(fmt);
    d.type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[pos++])));
    if (std::string_view("duxfnegs").find(d.type) == std::string_view::npos) Invalid(fmt);
    // Arguments are counted only after the directive parses, so a malformed directive is reported
    // as invalid even with none left.
    if (next >= count) throw FormatError("No argument for format '" + std::string(fmt) + "'");
    const std::string text = Convert(fmt, d, args[next++]);
    const std::size_t length = Utf8Length(text);
    const std::size_t pad = d.width > static_cast<int>(length) ? d.width - length : 0;
    if (!d.left) out.append(pad, ' ');
    out += text;
    if (d.left) out.append(pad, ' ');
  }
  return out;
}

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return FormatArgs(fmt, args.begin(), args.size());
}

std::string Format(std::string_view fmt, const std::vector<FormatArg>& args) {
  return FormatArgs(fmt, args.data(), args.size());
}

}  // namespace talvex::text
