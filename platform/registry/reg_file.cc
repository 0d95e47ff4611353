// Reader of registry export files. The grammar is regedit's:
//
//   Windows Registry Editor Version 5.00      (or REGEDIT4)
//   ; comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\TALVEX\TALVEX]
//   "Name"="text with \\ and \" escaped"
//   @="the key's default value"
//   "Count"=dword:0000000a
//   "Path"=hex(2):25,00,53,00,00,00     (binary forms; a trailing backslash continues the line)
//
// Key and value deletions ("[-...]", "Name"=-) only make sense when a file is imported into a
// live registry; in a settings file they are refused rather than guessed at.
#include <fstream>

#include "platform/registry/registry.h"
#include "platform/text/cp1251.h"
#include "platform/text/utf.h"

namespace talvex::registry {
namespace {

constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4 = "REGEDIT4";

// UTF-16LE bytes as UTF-8 (a lone surrogate becomes U+FFFD); nullopt for an odd byte count.
std::optional<std::string> Utf16LeToUtf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return text::Utf16ToUtf8(units);
}

// Text without a byte order mark: UTF-8 when it is valid UTF-8, else the code page of the
// installations the files come from (1251), as REGEDIT4 files are written in the ANSI code page.
std::string Utf8OrAnsi(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    if (text::NextCodePoint(bytes, i) == text::kReplacementChar &&
        bytes.substr(start, i - start) != "\xEF\xBF\xBD") {
      return text::Cp1251ToUtf8(bytes);
    }
  }
  return std::string(bytes);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The number of names in a key path, counted as Key::CreateKey splits it (empty ones skipped).
size_t KeyDepth(std::string_view path) {
  size_t depth = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\' && (i == 0 || path[i - 1] == '\\')) ++depth;
  }
  return depth;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class RegFileParser {
 public:
  RegFileParser(std::string_view text, std::string_view source, Key& root)
      : text_(text), source_(source), root_(root) {}

  void Run() {
    std::string_view header = TrimBlanks(NextLine());
    if (header == kVersion5) {
      unicode_ = true;
    } else if (header != kVersion4) {
      Fail("not a registry export file (expected \"" + std::string(kVersion5) + "\" or \"" +
           std::string(kVersion4) + "\")");
    }
    while (pos_ < text_.size()) {
      std::string_view line = TrimBlanks(NextLine());
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        KeyLine(line);
      } else if (line.front() == '"' || line.front() == '@') {
        ValueLine(line);
      } else {
        Fail("unexpected text");
      }
    }
  }

 private:
  std::string_view NextLine() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_no_;
    return line;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryError(std::string(source_) + ":" + std::to_string(line_no_) + ": " + what);
  }

  void KeyLine(std::string_view line) {
    if (line.back() != ']') Fail("a key line must end with ']'");
    std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-')
      Fail("key deletions are not accepted in a settings file");
    if (path.empty() || path.front() == '\\') Fail("empty key name");
    if (KeyDepth(path) > kMaxKeyDepth) {
      Fail("a key path deeper than " + std::to_string(kMaxKeyDepth) + " levels");
    }
    key_ = &root_.CreateKey(path);
    key_->MarkDeclared();
  }

  // A quoted text starting at rest[0] == '"', with regedit's escapes \\ and \"; rest is left
  // after the closing quote.
  std::string Quoted(std::string_view& rest) {
    std::string out;
    size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == '"'))
        ++i;
      out += rest[i];
    }
    if (i >= rest.size()) Fail("missing closing quote");
    rest.remove_prefix(i + 1);
    return out;
  }

  void ValueLine(std::string_view line) {
    if (key_ == nullptr) Fail("a value before the first key");
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      name = Quoted(line);
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=') Fail("expected '=' after the value name");
    std::string_view data = TrimBlanks(line.substr(1));
    key_->SetValue(std::move(name), ValueData(data));
  }

  Value ValueData(std::string_view data) {
    Value value;
    if (!data.empty() && data.front() == '"') {
      value.type = kString;
      value.text = Quoted(data);
      if (!TrimBlanks(data).empty()) Fail("unexpected text after the closing quote");
    } else if (data.starts_with("dword:")) {
      value.type = kDword;
      std::string_view digits = data.substr(6);
      if (digits.empty() || digits.size() > 8) Fail("a dword needs 1 to 8 hexadecimal digits");
      for (char c : digits) {
        if (HexDigit(c) < 0) Fail("a dword needs 1 to 8 hexadecimal digits");
        value.dword = value.dword << 4 | HexDigit(c);
      }
    } else if (data.starts_with("hex")) {
      HexData(data.substr(3), value);
    } else if (data == "-") {
      Fail("value deletions are not accepted in a settings file");
    } else {
      Fail("unknown value data");
    }
    return value;
  }

  // "hex:..." (binary) or "hex(N):..." with N the type in hexadecimal; bytes separated by
  // commas, continued on the next line after a trailing backslash.
  void HexData(std::string_view data, Value& value) {
    value.type = kBinary;
    if (!data.empty() && data.front() == '(') {
      size_t close = data.find(')');
      if (close == std::string_view::npos || close == 1 || close > 9) Fail("bad hex(type)");
      value.type = 0;
      for (char c : data.substr(1, close - 1)) {
        if (HexDigit(c) < 0) Fail("bad hex(type)");
        value.type = value.type << 4 | HexDigit(c);
      }
      data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') Fail("expected ':' after hex");
    std::string bytes = HexBytes(data.substr(1));

    switch (value.type) {
      case kString:
      case kExpandString:
        value.text = TextOfBytes(bytes);
        break;
      case kDword:
        if (bytes.size() != 4) Fail("a dword needs 4 bytes");
        for (int i = 3; i >= 0; --i)
          value.dword = value.dword << 8 | static_cast<unsigned char>(bytes[i]);
        break;
      default:
        value.data.assign(bytes.begin(), bytes.end());
    }
  }

  std::string HexBytes(std::string_view list) {
    std::string bytes;
    for (;;) {
      list = TrimBlanks(list);
      bool continued = !list.empty() && list.back() == '\\';
      if (continued) list.remove_suffix(1);
      size_t start = 0;
      while (start < list.size()) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string_view item = TrimBlanks(list.substr(start, comma - start));
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
          if (!(item.empty() && comma == list.size())) Fail("bad hex byte");
        } else {
          bytes += static_cast<char>(HexDigit(item[0]) << 4 | HexDigit(item[1]));
        }
        start = comma + 1;
      }
      if (!continued) return bytes;
      if (pos_ >= text_.size()) Fail("a continued line at the end of the file");
      list = NextLine();
    }
  }

  // The bytes of a text value: UTF-16LE in version 5 files, the file's own encoding in REGEDIT4
  // ones; one terminating NUL is dropped.
  std::string TextOfBytes(std::string_view bytes) {
    if (!unicode_) {
      if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
      return Utf8OrAnsi(bytes);
    }
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == std::string_view("\0\0", 2)) {
      bytes.remove_suffix(2);
    }
    std::optional<std::string> text = Utf16LeToUtf8(bytes);
    if (!text) Fail("a text value of an odd number of bytes");
    return *text;
  }

  std::string_view text_;
  std::string_view source_;
  Key& root_;
  Key* key_ = nullptr;
  size_t pos_ = 0;
  int line_no_ = 0;
  bool unicode_ = false;
};

}  // namespace

Registry Registry::Parse(std::string_view bytes, std::string_view source) {
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE")) {
    std::optional<std::string> text = Utf16LeToUtf8(bytes.substr(2));
    if (!text) throw RegistryError(std::string(source) + ": UTF-16 text of an odd number of bytes");
    decoded = std::move(*text);
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    decoded = bytes.substr(3);
  } else {
    decoded = Utf8OrAnsi(bytes);
  }
  bytes = decoded;
  Registry registry;
  RegFileParser(bytes, source, registry.root_).Run();
  return registry;
}

Registry Registry::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RegistryError(file.string() + ": cannot be read");
  // One byte past the limit tells a file that is too large, whatever its size said before.
  std::string bytes(kMaxFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw RegistryError(file.string() + ": cannot be read");
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kMaxFileBytes) {
    throw RegistryError(file.string() + ": larger than " + std::to_string(kMaxFileBytes) +
                        " bytes, too large for a settings file");
  }
  return Parse(bytes, file.string());
}

}  // namespace talvex::registry
