/*
 * Decodes report streams for tests. IndexNames reads an index section into its list of names, and
 * BodyRecords turns a body into one text line per record, resolving each name index against that
 * list. Both read through a Reader that walks the Variant's bytes with a cursor: it takes
 * little-endian numbers of 1, 2 or 4 bytes and CP1251 text converted to UTF-8, and it throws
 * std::runtime_error when bytes run short. IndexNames therefore runs first, and its result becomes
 * the names argument of BodyRecords.
 */
#include "server/reports/tests/stream_reader.h"

#include <cstdint>
#include <stdexcept>

#include "platform/text/cp1251.h"

namespace talvex::reports::testing {
namespace {

class Reader {
 public:
  // An empty Variant reads as the static empty vector kNone, so AtEnd is true at once.
  explicit Reader(const Variant& v) : bytes_(v.IsEmpty() ? kNone : v.Bytes()) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }
  size_t pos() const { return pos_; }
  // Byte i lands at bit 8*i, so bytes 0x34 0x12 at width 2 give 0x1234. pos_ only advances after a
  // passed check, so size minus pos_ never underflows.
  uint32_t Number(int width) {
    if (bytes_.size() - pos_ < static_cast<size_t>(width)) throw std::runtime_error("short stream");
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  // The check counts raw CP1251 bytes, not the length of the converted UTF-8 result.
  std::string Text(size_t n) {
    if (bytes_.size() - pos_ < n) throw std::runtime_error("short text");
    std::string raw(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
    pos_ += n;
    return text::Cp1251ToUtf8(raw);
  }

 private:
  static inline const std::vector<uint8_t> kNone;
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// An index past the list throws rather than reading out of range.
const std::string& Name(const std::vector<std::string>& names, uint32_t index) {
  if (index >= names.size()) throw std::runtime_error("name index " + std::to_string(index));
  return names[index];
}

}  // namespace

// Layout as read: 'S','I', a 4-byte size counted from just after itself, a 2-byte count, five zero
// bytes, count entries of a 4-byte offset and a 1-byte length, the texts, then 'E'.
std::vector<std::string> IndexNames(const Variant& index) {
  Reader in(index);
  if (in.Number(1) != 'S' || in.Number(1) != 'I') throw std::runtime_error("not an index section");
  const uint32_t size = in.Number(4);
  const size_t start = in.pos();
  const uint32_t count = in.Number(2);
  if (in.Number(4) != 0 || in.Number(1) != 0) throw std::runtime_error("reserved bytes");
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = in.Number(4);
    // The offset is read into its own variable first because argument evaluation order is
    // unspecified, so two reads inside emplace_back could run in either order.
    entries.emplace_back(offset, in.Number(1));
  }
  std::vector<std::string> names;
  for (const auto& [offset, length] : entries) {
    // Each text must start exactly at its offset from start; with one entry that is 2 + 5 + 5 =
    // 12.
    if (in.pos() - start != offset) throw std::runtime_error("offset " + std::to_string(offset));
    names.push_back(in.Text(length));
  }
  // The closing 'E' is counted inside the size, and no byte may follow the section.
  if (in.Number(1) != 'E' || in.pos() - start != size || !in.AtEnd()) {
    throw std::runtime_error("section size");
  }
  return names;
}

std::vector<std::string> BodyRecords(const Variant& body, const std::vector<std::string>& names) {
  Reader in(body);
  std::vector<std::string> records;
  while (!in.AtEnd()) {
    const uint32_t tag = in.Number(1);
    switch (tag) {
      case 'O': records.push_back("head " + Name(names, in.Number(1))); continue;
      case 'N': records.push_back("head " + Name(names, in.Number(2))); continue;
      case 'C': records.push_back("group " + Name(names, in.Number(1))); continue;
      case 'D': records.push_back("group " + Name(names, in.Number(2))); continue;
      case 'U': records.push_back("end"); continue;
      default: break;
    }
    // A field tag is 0x80 to 0x8F. Bit 0x08 picks a 1-byte name index (else 2 bytes), bits 0-1
    // give the length width (0 none, 1, 2, or 3 meaning 4 bytes), and bit 0x04 adds a format
    // index. For example, 0x8D means a 1-byte index, a 1-byte length and a format.
    if (tag < 0x80 || tag > 0x8F) throw std::runtime_error("tag " + std::to_string(tag));
    const int width = tag & 8 ? 1 : 2;
    std::string record = Name(names, in.Number(width));
    const uint32_t length_class = tag & 3;
    if (length_class != 0) {
      record += "=" + in.Text(in.Number(length_class == 3 ? 4 : length_class));
      // The format bit is read only when a length is present.
      if (tag & 4) record += " [" + Name(names, in.Number(width)) + "]";
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace talvex::reports::testing
