#include "platform/jet/general_sort.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace talvex::jet {
namespace {

constexpr char kEndInline = 0x01, kEnd = 0x00, kNoMark = 0x02, kIgnoredSeparator = 0x06;

// One code unit's codes, read from the table below.
struct SortCode {
  enum Form { kSimple, kMarked, kIgnored, kUnknown } form = kUnknown;
  std::string inline_bytes;  // the key's first part
  char mark = 0;             // kMarked: the accent in the second part
  char ignored = 0;          // kIgnored: the code in the last part
  bool expansion = false;    // the inline bytes weigh as two letters (Æ, ß, Œ)
};

struct CodeRange {
  char16_t first;
  const char* codes;  // one per unit from first, separated by spaces
};

constexpr CodeRange kRanges[] = {
#include "platform/jet/general_sort_codes.inc"
};

std::string HexBytes(std::string_view hex) {
  std::string bytes;
  std::size_t at = hex.size() % 2;
  if (at) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(0, 1)), nullptr, 16)));
  for (; at < hex.size(); at += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  return bytes;
}

bool IsLetter(char code) { return code >= 0x4A && code <= 0x78; }

// The forms whose framing the keys of files at hand confirm: simple codes, a mark of one
// byte, an ignored character with a code of one byte. Marks of several bytes and the extended
// ignored kind stay unknown, and their characters are refused.
SortCode Parse(std::string_view text) {
  SortCode code;
  const std::string_view body = text.substr(1);
  switch (text[0]) {
    case 'S':
      code.form = SortCode::kSimple;
      code.inline_bytes = HexBytes(body);
      break;
    case 'I': {
      const std::size_t comma = body.find(',');
      const std::string mark = HexBytes(body.substr(comma + 1));
      if (mark.size() != 1) return {};
      code.form = SortCode::kMarked;
      code.inline_bytes = HexBytes(body.substr(0, comma));
      code.mark = mark[0];
      break;
    }
    case 'U': {
      const std::string ignored = HexBytes(body);
      if (ignored.size() != 1) return {};
      code.form = SortCode::kIgnored;
      code.ignored = ignored[0];
      break;
    }
    default:
      return {};
  }
  code.expansion = code.inline_bytes.size() == 2 && IsLetter(code.inline_bytes[0]) && IsLetter(code.inline_bytes[1]);
  return code;
}

// The codes by UTF-16 unit (null: none known), for a look-up per character without a search.
const std::vector<std::unique_ptr<const SortCode>>& Codes() {
  static const std::vector<std::unique_ptr<const SortCode>> table = [] {
    std::vector<std::unique_ptr<const SortCode>> t(0x10000);
    for (const CodeRange& range : kRanges) {
      const std::string_view codes = range.codes;
      char32_t unit = range.first;
      for (std::size_t at = 0; at < codes.size(); ++unit) {
        std::size_t end = codes.find(' ', at);
        if (end == std::string_view::npos) end = codes.size();
        SortCode code = Parse(codes.substr(at, end - at));
        if (code.form != SortCode::kUnknown) t[unit] = std::make_unique<const SortCode>(std::move(code));
        at = end + 1;
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

bool AppendGeneralSortKey(std::string& key, std::string_view ucs2) {
  std::string inline_part, marks, ignored;
  std::size_t pending_plain = 0;  // characters since the last mark
  bool expansion = false;         // a two-letter expansion so far
  const std::size_t length = ucs2.size() / 2;
  for (std::size_t position = 0; position < length; ++position) {
    const auto unit = static_cast<std::uint8_t>(ucs2[2 * position]) | static_cast<std::uint8_t>(ucs2[2 * position + 1]) << 8;
    const SortCode* code = Codes()[unit].get();
    if (!code) return false;
    if (code->form == SortCode::kIgnored) {
      // Its position as 7 + 4 * position, high bit set. Where it counts from is not certain
      // once another ignored character or a mark comes before: only one, in a text without
      // marks, is encoded.
      if (!ignored.empty()) return false;
      const std::size_t mark = 7 + 4 * position;
      if (mark > 0x7FFF) return false;
      ignored = {static_cast<char>(0x80 | mark >> 8), static_cast<char>(mark & 0xFF), kIgnoredSeparator, code->ignored};
      continue;
    }
    inline_part += code->inline_bytes;
    expansion = expansion || code->expansion;
    if (code->form == SortCode::kMarked) {
      // How many "no mark" places a two-letter expansion takes is not certain.
      if (expansion) return false;
      marks.append(pending_plain, kNoMark);
      marks.push_back(code->mark);
      pending_plain = 0;
    } else {
      ++pending_plain;
    }
  }
  if (!marks.empty() && !ignored.empty()) return false;  // see the ignored character above
  key += inline_part;
  key.push_back(kEndInline);
  key += marks;
  if (!ignored.empty()) {
    key.append(3, kEndInline);
    key += ignored;
  }
  key.push_back(kEnd);
  return true;
}

}  // namespace talvex::jet
