#include "platform/jet/prepared_rows.h"

#include <algorithm>

#include "platform/jet/page_image.h"

namespace talvex::jet {

std::string PackFields(const std::vector<FieldValue>& fields) {
  std::size_t size = 0;
  for (const FieldValue& field : fields) size += 5 + field.stored.size();
  std::string packed;
  packed.reserve(size);
  for (const FieldValue& field : fields) {
    packed.push_back(static_cast<char>((field.null ? 1 : 0) | (field.flag ? 2 : 0)));
    char length[4];
    StoreU32(reinterpret_cast<std::uint8_t*>(length), static_cast<std::uint32_t>(field.stored.size()));
    packed.append(length, 4);
    packed += field.stored;
  }
  return packed;
}

void UnpackFields(std::string_view packed, std::vector<FieldValue>& fields) {
  std::size_t at = 0;
  for (FieldValue& field : fields) {
    const std::uint8_t state = static_cast<std::uint8_t>(packed[at]);
    const std::uint32_t length = LoadU32(reinterpret_cast<const std::uint8_t*>(packed.data() + at + 1));
    field.null = state & 1;
    field.flag = state & 2;
    field.stored.assign(packed.substr(at + 5, length));
    at += 5 + length;
  }
}

void KeyList::Reserve(std::size_t rows, std::size_t bytes) {
  ends_.reserve(rows);
  bytes_.reserve(bytes);
}

void KeyList::Add(std::string_view key) {
  bytes_ += key;
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

std::string_view KeyList::Key(std::size_t row) const {
  const std::size_t start = row == 0 ? 0 : ends_[row - 1];
  return std::string_view(bytes_).substr(start, ends_[row] - start);
}

std::vector<std::uint32_t> KeyList::Order() const {
  std::vector<std::pair<std::string_view, std::uint32_t>> keyed(ends_.size());
  for (std::uint32_t row = 0; row < keyed.size(); ++row) keyed[row] = {Key(row), row};
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::uint32_t> order(keyed.size());
  for (std::size_t n = 0; n < keyed.size(); ++n) order[n] = keyed[n].second;
  return order;
}

}  // namespace talvex::jet
