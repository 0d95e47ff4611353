#include "platform/jet/data_page.h"

#include <cstring>

#include "platform/jet/jet_error.h"

namespace talvex::jet {
namespace {

constexpr std::uint16_t kDeleted = 0x8000, kMoved = 0x4000, kOffsetMask = 0x1FFF;

[[noreturn]] void Damaged(std::uint32_t page) {
  throw JetError("the file is damaged: data page " + std::to_string(page) + " cannot be read");
}

RowSpan Slot(const PageImage& image, std::uint32_t page, std::uint32_t row, std::uint16_t& flags) {
  if (image.U8(page, 0) != 0x01) Damaged(page);
  const std::uint16_t count = image.U16(page, 12);
  if (row >= count || kDataHeaderSize + 2 * std::size_t{count} > kPageSize) Damaged(page);
  const std::uint16_t raw = image.U16(page, kDataHeaderSize + 2 * row);
  flags = raw & (kDeleted | kMoved);
  const std::size_t start = raw & kOffsetMask;
  const std::size_t end = row == 0 ? kPageSize : image.U16(page, kDataHeaderSize + 2 * (row - 1)) & kOffsetMask;
  if (start < kDataHeaderSize + 2 * std::size_t{count} || end > kPageSize || start > end) Damaged(page);
  return {image.At(page, start, end - start), end - start};
}

}  // namespace

RowSpan RowAt(const PageImage& image, std::uint32_t page, std::uint32_t row) {
  std::uint16_t flags = 0;
  RowSpan span = Slot(image, page, row, flags);
  if (flags & kDeleted) Damaged(page);
  if (flags & kMoved) {
    if (span.length < 4) Damaged(page);
    const std::uint32_t target = LoadU32(span.data);
    span = Slot(image, target >> 8, target & 0xFF, flags);
    if (flags) Damaged(page);  // moved rows are followed once, never in a chain
  }
  return span;
}

RowSpan RowAt(const PageImage& image, std::uint32_t row_pointer) {
  return RowAt(image, row_pointer >> 8, row_pointer & 0xFF);
}

std::vector<RowSpan> LiveRows(const PageImage& image, std::uint32_t page) {
  std::vector<RowSpan> rows;
  if (image.U8(page, 0) != 0x01) return rows;
  const std::uint16_t count = image.U16(page, 12);
  for (std::uint32_t row = 0; row < count; ++row) {
    std::uint16_t flags = 0;
    Slot(image, page, row, flags);
    // A moved row's target is a row of its own with the "moved" flag, listed where it lives.
    if (flags & kDeleted) continue;
    std::uint16_t raw = image.U16(page, kDataHeaderSize + 2 * row);
    if (raw & kMoved) {
      rows.push_back(RowAt(image, page, row));
    } else {
      rows.push_back(Slot(image, page, row, flags));
    }
  }
  return rows;
}

std::size_t DataPageWriter::FreeOnCurrentPage() const {
  if (page_.empty()) return 0;
  const std::size_t used_top = kDataHeaderSize + 2 * (rows_ + 1);
  return top_ > used_top ? top_ - used_top : 0;
}

std::uint32_t DataPageWriter::Add(const std::string& row) {
  if (row.size() > kMaxRowSize) throw JetError("a row is longer than a page allows");
  if (page_.empty() || rows_ >= kMaxRowsPerPage || FreeOnCurrentPage() < row.size()) {
    Flush();
    page_number_ = take_page_();
    page_.assign(kPageSize, 0);
    page_[0] = 0x01;
    page_[1] = 0x01;
    std::memcpy(page_.data() + 4, owner_, 4);
    rows_ = 0;
    top_ = kPageSize;
  }
  top_ -= row.size();
  std::memcpy(page_.data() + top_, row.data(), row.size());
  StoreU16(page_.data() + kDataHeaderSize + 2 * rows_, static_cast<std::uint16_t>(top_));
  ++rows_;
  StoreU16(page_.data() + 12, static_cast<std::uint16_t>(rows_));
  StoreU16(page_.data() + 2, static_cast<std::uint16_t>(top_ - kDataHeaderSize - 2 * rows_));
  return RowPointer(page_number_, static_cast<std::uint8_t>(rows_ - 1));
}

void DataPageWriter::Flush() {
  if (page_.empty()) return;
  image_.WritePage(page_number_, page_);
  page_.clear();
}

}  // namespace talvex::jet
