#include "platform/jet/page_image.h"

#include <cstring>

#include "platform/jet/jet_error.h"

namespace talvex::jet {

std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t LoadU32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void StoreU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = value & 0xFF;
  p[1] = value >> 8;
}
void StoreU32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = (value >> (8 * i)) & 0xFF;
}

const std::uint8_t* PageImage::At(std::uint32_t page, std::size_t offset, std::size_t length) const {
  if (page >= PageCount() || offset > kPageSize || length > kPageSize - offset) {
    throw JetError("the file is damaged: a reference points outside the file (page " +
                   std::to_string(page) + ")");
  }
  return bytes_.data() + std::size_t{page} * kPageSize + offset;
}

std::uint8_t* PageImage::MutableAt(std::uint32_t page, std::size_t offset, std::size_t length) {
  return const_cast<std::uint8_t*>(At(page, offset, length));
}

std::uint16_t PageImage::U16(std::uint32_t page, std::size_t offset) const {
  return LoadU16(At(page, offset, 2));
}
std::uint32_t PageImage::U32(std::uint32_t page, std::size_t offset) const {
  return LoadU32(At(page, offset, 4));
}
void PageImage::PutU16(std::uint32_t page, std::size_t offset, std::uint16_t value) {
  StoreU16(MutableAt(page, offset, 2), value);
}
void PageImage::PutU32(std::uint32_t page, std::size_t offset, std::uint32_t value) {
  StoreU32(MutableAt(page, offset, 4), value);
}

std::uint32_t PageImage::AppendPage() {
  if (bytes_.size() + kPageSize > max_size_) {
    throw FileSizeError(max_size_ == kMaxFileSize
                            ? "the file would grow past the 2 GB that Jet allows"
                            : "the file would grow past " + std::to_string(max_size_) + " bytes");
  }
  bytes_.resize(bytes_.size() + kPageSize, 0);
  return PageCount() - 1;
}

void PageImage::WritePage(std::uint32_t page, const std::vector<std::uint8_t>& content) {
  std::memcpy(MutableAt(page, 0, kPageSize), content.data(), kPageSize);
}

}  // namespace talvex::jet
