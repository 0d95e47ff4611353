#pragma once
// The whole file in memory as 4 KiB pages. Every read is checked against the image's size, so an
// offset or count taken from a hostile file ends in a JetError, never outside the buffer.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace talvex::jet {

inline constexpr std::size_t kPageSize = 4096;
// Jet refuses to grow a file past 2 GB.
inline constexpr std::uint64_t kMaxFileSize = 2ull * 1024 * 1024 * 1024;

class PageImage {
 public:
  PageImage() = default;
  // The file's bytes, and the size it may grow to (never past kMaxFileSize).
  explicit PageImage(std::vector<std::uint8_t> bytes, std::uint64_t max_size = kMaxFileSize)
      : bytes_(std::move(bytes)), max_size_(std::min(max_size, kMaxFileSize)) {}

  std::uint32_t PageCount() const { return static_cast<std::uint32_t>(bytes_.size() / kPageSize); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() && { return std::move(bytes_); }

  // Pointer to `length` bytes at `offset` of page `page`; throws JetError when out of the file.
  const std::uint8_t* At(std::uint32_t page, std::size_t offset, std::size_t length) const;
  std::uint8_t* MutableAt(std::uint32_t page, std::size_t offset, std::size_t length);
  std::uint8_t U8(std::uint32_t page, std::size_t offset) const { return *At(page, offset, 1); }
  std::uint16_t U16(std::uint32_t page, std::size_t offset) const;
  std::uint32_t U32(std::uint32_t page, std::size_t offset) const;
  void PutU16(std::uint32_t page, std::size_t offset, std::uint16_t value);
  void PutU32(std::uint32_t page, std::size_t offset, std::uint32_t value);

  std::uint64_t MaxSize() const { return max_size_; }
  // Makes room for the image to grow to `bytes` without moving (a fill grows it page by page).
  void Reserve(std::size_t bytes) { bytes_.reserve(std::min<std::uint64_t>(bytes, max_size_)); }
  // Adds a zeroed page at the end; throws FileSizeError past the image's largest size.
  std::uint32_t AppendPage();
  // Replaces a whole page with `page` (kPageSize bytes).
  void WritePage(std::uint32_t page, const std::vector<std::uint8_t>& content);

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t max_size_ = kMaxFileSize;
};

std::uint16_t LoadU16(const std::uint8_t* p);
std::uint32_t LoadU32(const std::uint8_t* p);
void StoreU16(std::uint8_t* p, std::uint16_t value);
void StoreU32(std::uint8_t* p, std::uint32_t value);

}  // namespace talvex::jet
