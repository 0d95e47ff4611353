#include "server/reports/report_stream.h"

#include <algorithm>

#include "platform/text/cp1251.h"
#include "platform/text/strings.h"

namespace talvex::reports {
namespace {

void Put8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void Put16(std::string& out, uint16_t v) {
  Put8(out, static_cast<uint8_t>(v));
  Put8(out, static_cast<uint8_t>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// A record of one tag and a name index: the narrow tag with an 8-bit index, the wide one with a
// 16-bit index from 256 on.
void Tagged(std::string& out, char narrow, char wide, uint16_t index) {
  if (index < 256) {
    Put8(out, static_cast<uint8_t>(narrow));
    Put8(out, static_cast<uint8_t>(index));
  } else {
    Put8(out, static_cast<uint8_t>(wide));
    Put16(out, index);
  }
}

}  // namespace

void ReportStream::Room(size_t more) {
  const size_t need = bytes_.size() + more;
  if (need <= bytes_.capacity()) return;
  const size_t next = std::max({need, 2 * bytes_.capacity(), size_t{4096}});
  if (check_) check_(bytes_.capacity() + next);
  bytes_.reserve(next);
  if (check_) check_(bytes_.capacity());
}

void ReportStream::Clear() {
  std::string().swap(bytes_);
  if (check_) check_(0);
}

// A tag and a name index take 3 bytes at most.
void ReportStream::Head(uint16_t name) {
  Room(3);
  Tagged(bytes_, 'O', 'N', name);
}

void ReportStream::GroupOpen(uint16_t name) {
  Room(3);
  Tagged(bytes_, 'C', 'D', name);
}

void ReportStream::GroupClose() {
  Room(1);
  Put8(bytes_, 'U');
}

void ReportStream::Index(uint16_t index, bool narrow) {
  if (narrow) {
    Put8(bytes_, static_cast<uint8_t>(index));
  } else {
    Put16(bytes_, index);
  }
}

void ReportStream::Field(uint16_t name, uint16_t format, std::string_view text) {
  const std::string bytes = text::Utf8ToCp1251(text);
  const size_t n = bytes.size();
  const uint8_t length_class = text::Trim(bytes).empty() ? 0
                               : n <= 255                ? 1
                               : n <= kMaxShortText      ? 2
                                                         : 3;
  const bool narrow = name <= 255 && format <= 255;
  const bool with_format = length_class != 0 && format != 0;
  Room(1 + 2 + 4 + n + 2);  // flags, name, length, text, format at most
  const int flags = length_class | (with_format ? 4 : 0) | (narrow ? 8 : 0);
  Put8(bytes_, static_cast<uint8_t>(0x80 | flags));
  Index(name, narrow);
  if (length_class == 0) return;
  switch (length_class) {
    case 1: Put8(bytes_, static_cast<uint8_t>(n)); break;
    case 2: Put16(bytes_, static_cast<uint16_t>(n)); break;
    default: Put32(bytes_, static_cast<uint32_t>(n)); break;
  }
  bytes_ += bytes;
  if (with_format) Index(format, narrow);
}

void ReportStream::IndexSection(std::span<const std::string> names) {
  std::string stored;  // the names without their type letters, in index order
  std::string entries;
  const uint32_t first = 7 + 5 * static_cast<uint32_t>(names.size());
  for (const std::string& name : names) {
    const std::string bytes = text::Utf8ToCp1251(name);
    const size_t length = bytes.empty() ? 0 : std::min(bytes.size() - 1, kMaxStoredName);
    Put32(entries, first + static_cast<uint32_t>(stored.size()));
    Put8(entries, static_cast<uint8_t>(length));
    stored.append(bytes, bytes.empty() ? 0 : 1, length);
  }
  Room(14 + entries.size() + stored.size());
  Put8(bytes_, 'S');
  Put8(bytes_, 'I');
  Put32(bytes_, first + static_cast<uint32_t>(stored.size()) + 1);
  Put16(bytes_, static_cast<uint16_t>(names.size()));
  Put32(bytes_, 0);
  Put8(bytes_, 0);
  bytes_ += entries;
  bytes_ += stored;
  Put8(bytes_, 'E');
}

}  // namespace talvex::reports
